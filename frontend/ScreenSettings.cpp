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

int GetScreenWidth() {
    const auto mode = platform::DisplayMode::Current();
    return mode ? mode->width : 0;
}

int GetScreenHeight() {
    const auto mode = platform::DisplayMode::Current();
    return mode ? mode->height : 0;
}

} // namespace ludora
