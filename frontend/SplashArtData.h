#pragma once

#include <QImage>

namespace ludora {

// An image as the build drew it (ludora-splashart): rows of pixels in the
// given QImage format, without padding.
struct SplashArtImage {
    int width;
    int height;
    int bytesPerLine;
    QImage::Format format;
    const unsigned char* bits;

    // The pixels in place, not copied.
    QImage Image() const { return QImage(bits, width, height, bytesPerLine, format); }
};

extern const SplashArtImage SplashArtPicture;
extern const SplashArtImage SplashArtVersion;
extern const SplashArtImage SplashArtCredits;

} // namespace ludora
