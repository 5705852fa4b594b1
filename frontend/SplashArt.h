#pragma once

#include <QImage>
#include <QString>

namespace ludora {

inline constexpr int SplashArtWidth = 400;
inline constexpr int SplashArtHeight = 300;

// Texts of the splash's two labels.
inline constexpr char SplashVersionText[] = "v1.0";
inline constexpr char SplashCreditsText[] = "Ludora - a joystick front end for emulators";
// Width of the credits label; the version label is as wide as its text.
inline constexpr int SplashCreditsWidth = 291;

// What the splash shows, drawn. Text needs the font database, whose first use
// costs more than all the rest of the splash, so the build draws these once
// (ludora-splashart) and the program shows their pixels.
//
// The 400 x 300 picture.
QImage DrawSplashArt();
// A label's text as the label paints it (white, MS Sans Serif 11 bold) on a
// transparent image the size of the label: as wide as the text, or width
// with the text centred.
QImage DrawSplashLabel(const QString& text, int width = 0);

} // namespace ludora
