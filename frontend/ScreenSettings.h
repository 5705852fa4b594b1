#pragma once

namespace ludora {

// Switches the primary display to width x height, keeping the given refresh
// rate where the display offers it. The result is not examined by callers.
void SetDisplayMode(int width, int height, int frequency);
// Refresh rate of the current mode in whole hertz; 0 when it cannot be read.
int GetDisplayFrequency();

} // namespace ludora
