#include "frontend/uFrmSplash.h"

#include "frontend/SplashArtData.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace ludora {

TFrmSplash::TFrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("FrmSplash");
    setFixedSize(404, 304);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto* panel = new QFrame(this);
    panel->setGeometry(0, 0, 404, 304);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    auto* inner = new QFrame(panel);
    inner->setGeometry(1, 1, 402, 302);
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    inner->setLineWidth(1);
    Panel1 = panel;

    Image1 = new QLabel(panel);
    Image1->setGeometry(2, 2, 400, 300);
    Image1->setPixmap(SplashPicture());

    // The labels' text (SplashArt.h) comes drawn by the build, white over the
    // dark picture. No accessible name: setting one starts the accessibility
    // bus, which alone takes longer than building the whole splash.
    auto makeLabel = [panel](const SplashArtImage& art, QPoint at) {
        auto* label = new QLabel(panel);
        label->setPixmap(QPixmap::fromImage(art.Image()));
        label->setGeometry(QRect(at, QSize(art.width, art.height)));
        label->setAttribute(Qt::WA_TranslucentBackground);
        return label;
    };
    Label1 = makeLabel(SplashArtVersion, QPoint(333, 182));
    Label2 = makeLabel(SplashArtCredits, QPoint(57, 287));

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

QPixmap TFrmSplash::SplashPicture() {
    return QPixmap::fromImage(SplashArtPicture.Image());
}

} // namespace ludora
