#pragma once

#include <QImage>

namespace ludora {

inline constexpr int SplashArtWidth = 400;
inline constexpr int SplashArtHeight = 300;

// The splash's 400 x 300 picture, drawn. Text in it needs the font database,
// whose first use costs more than the rest of the splash together, so the
// build draws it once (ludora-splashart) and the program shows those pixels.
QImage DrawSplashArt();

} // namespace ludora
