#pragma once

#include "SplashArt.h"

namespace ludora {

inline constexpr int SplashArtRgbBytes = SplashArtWidth * SplashArtHeight * 3;
// The picture as the build drew it (ludora-splashart), rows of R, G, B; the
// string's closing zero follows.
extern const unsigned char SplashArtRgb[SplashArtRgbBytes + 1];

} // namespace ludora
