// ludora-splashart OUTPUT.cpp: draws what the splash shows and writes it as a
// source file defining the images of SplashArtData.h. Runs at build time,
// without a display.

#include "frontend/SplashArt.h"

#include <QApplication>

#include <cstdio>

namespace {

void WriteImage(std::FILE* out, const char* name, const QImage& image) {
    const int rowBytes = image.width() * image.depth() / 8;
    // QImage reads 32-bit pixels from 32-bit aligned rows.
    std::fprintf(out, "alignas(4) static const unsigned char %sBits[] =\n", name);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < rowBytes; x += 60) {
            std::fputs("    \"", out);
            // Octal escapes are always three digits, so no digit after one can join it.
            for (int i = x; i < x + 60 && i < rowBytes; ++i)
                std::fprintf(out, "\\%03o", row[i]);
            std::fputs("\"\n", out);
        }
    }
    std::fprintf(out, ";\nconst SplashArtImage %s = {%d, %d, %d, QImage::Format(%d), %sBits};\n\n", name, image.width(),
                 image.height(), rowBytes, static_cast<int>(image.format()), name);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ludora-splashart OUTPUT.cpp\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by ludora-splashart; not to be edited.\n"
                      "#include \"frontend/SplashArtData.h\"\n\n"
                      "namespace ludora {\n\n");
    // In the format the window's pixels have: drawn as it is, without a conversion.
    WriteImage(out, "SplashArtPicture", ludora::DrawSplashArt().convertToFormat(QImage::Format_RGB32));
    WriteImage(out, "SplashArtVersion", ludora::DrawSplashLabel(ludora::SplashVersionText));
    WriteImage(out, "SplashArtCredits", ludora::DrawSplashLabel(ludora::SplashCreditsText, ludora::SplashCreditsWidth));
    std::fprintf(out, "} // namespace ludora\n");
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    return std::fclose(out) == 0 && written ? 0 : 1;
}
