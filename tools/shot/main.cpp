// Saves what an X display shows as a PNG: the whole screen, or one window
// given by its id. The demo's screenshot and the README's pictures come from
// it, so they need no image package.

#include <QByteArray>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE.png [WINDOW-ID]\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    // xdotool prints ids in decimal, xwininfo in hexadecimal: base 0 takes both.
    const WId window = argc == 3 ? QByteArray(argv[2]).toULongLong(&ok, 0) : 0;
    if (!ok) {
        std::fprintf(stderr, "Not a window id: %s\n", argv[2]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = screen ? screen->grabWindow(window) : QPixmap();
    if (shot.isNull() || !shot.save(file, "PNG")) {
        std::fprintf(stderr, "Could not save the screenshot to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
