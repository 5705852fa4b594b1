// ludora-splashart OUTPUT.cpp: draws the splash picture and writes it as a
// source file defining SplashArtRgb, its rows of 8-bit R, G, B triples.
// Runs at build time, without a display.

#include "SplashArt.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ludora-splashart OUTPUT.cpp\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const QImage art = ludora::DrawSplashArt().convertToFormat(QImage::Format_RGB888);

    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Made by ludora-splashart; not to be edited.\n"
                      "#include \"SplashArtData.h\"\n\n"
                      "namespace ludora {\n\n"
                      "const unsigned char SplashArtRgb[SplashArtRgbBytes + 1] =\n");
    const int rowBytes = art.width() * 3;
    for (int y = 0; y < art.height(); ++y) {
        const uchar* row = art.constScanLine(y);
        for (int x = 0; x < rowBytes; x += 60) {
            std::fputs("    \"", out);
            // Octal escapes are always three digits, so no digit after one can join it.
            for (int i = x; i < x + 60 && i < rowBytes; ++i)
                std::fprintf(out, "\\%03o", row[i]);
            std::fputs("\"\n", out);
        }
    }
    std::fprintf(out, ";\n\n} // namespace ludora\n");
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    return std::fclose(out) == 0 && written ? 0 : 1;
}
