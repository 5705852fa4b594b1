#pragma once

#include <optional>

namespace ludora::platform {

struct ScreenMode {
    int width = 0;
    int height = 0;
    int refreshHz = 0; // rounded; 0 where the server has no timing (Xvfb)
};

// The display mode of the primary output, or of the first connected output
// when none is primary, through XRandR. Each call opens its own short X
// connection, so no Qt is needed and nothing is cached between calls.
class DisplayMode {
public:
    // nullopt when there is no X server, no RandR or no active output.
    static std::optional<ScreenMode> Current();

    // Switches to a width x height mode, preferring one whose rounded rate is
    // refreshHz, else the current mode when it has that size, else the
    // fastest one. The screen is resized to match. False when the output has
    // no such mode or the server refused; X errors never end the program.
    static bool Switch(int width, int height, int refreshHz);

    // The widest and the tallest size among the output's modes: no mode can
    // show more. nullopt as for Current().
    static std::optional<ScreenMode> Largest();

    // The output's preferred mode, else the first it lists: what the screen
    // goes back to when the mode to give back is unknown. nullopt as for
    // Current().
    static std::optional<ScreenMode> Preferred();
};

} // namespace ludora::platform
