/*
 * Thin wrappers over platform::DisplayMode: the switch's result is dropped, and a mode that cannot
 * be read gives 0 Hz.
 */
#include "frontend/ScreenSettings.h"

#include "platform/DisplayMode.h"

namespace ludora {

void SetDisplayMode(int width, int height, int frequency) {
    platform::DisplayMode::Switch(width, height, frequency);
}

int GetDisplayFrequency() {
    const auto mode = platform::DisplayMode::Current();
    return mode ? mode->refreshHz : 0;
}

} // namespace ludora
