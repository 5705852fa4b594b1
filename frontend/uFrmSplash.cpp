#include "uFrmSplash.h"

#include "SplashArtData.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace ludora {

namespace {

QFont LabelFont() {
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

} // namespace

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

    // The picture is dark: its labels are written in white.
    QPalette labelPalette = palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);

    Label1 = new QLabel("v1.0", panel);
    Label1->setPalette(labelPalette);
    Label1->setFont(LabelFont());
    Label1->move(333, 182);
    Label1->adjustSize();
    Label1->setAttribute(Qt::WA_TranslucentBackground);

    Label2 = new QLabel("Ludora - a joystick front end for emulators", panel);
    Label2->setFont(LabelFont());
    Label2->setPalette(labelPalette);
    Label2->setGeometry(57, 287, 291, Label2->sizeHint().height());
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setAttribute(Qt::WA_TranslucentBackground);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

QPixmap TFrmSplash::SplashPicture() {
    const QImage art(SplashArtRgb, SplashArtWidth, SplashArtHeight, SplashArtWidth * 3, QImage::Format_RGB888);
    return QPixmap::fromImage(art);
}

} // namespace ludora
