#pragma once

namespace ludora::test {

// Gives the X server's primary (or first connected) output one more mode of
// width x height with real timings for refreshHz, as a monitor would offer.
// Xvfb starts with a single mode of its own. The mode is named after its
// size and rate, so adding the same one twice reuses it. Returns false when
// the server refused.
bool AddOutputMode(int width, int height, int refreshHz);

} // namespace ludora::test
