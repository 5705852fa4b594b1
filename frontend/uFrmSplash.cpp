#include "frontend/uFrmSplash.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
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
    QPixmap picture(400, 300);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0.0, QColor(18, 24, 64));
    sky.setColorAt(1.0, QColor(92, 40, 120));
    p.fillRect(picture.rect(), sky);

    // A row of arcade-like screens along the bottom.
    for (int i = 0; i < 5; ++i) {
        const QRect cabinet(20 + i * 75, 190, 60, 80);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 36));
        p.drawRoundedRect(cabinet, 6, 6);
        p.setBrush(QColor::fromHsv((i * 60 + 180) % 360, 160, 230));
        p.drawRect(cabinet.adjusted(8, 8, -8, -40));
    }

    // Joystick: base, shaft and ball.
    p.setBrush(QColor(40, 40, 48));
    p.drawEllipse(QPoint(320, 120), 42, 16);
    p.setPen(QPen(QColor(200, 200, 210), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(320, 118, 305, 60);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPoint(305, 56), 18, 18);

    QFont title("Tahoma");
    title.setPixelSize(64);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(255, 220, 0));
    p.drawText(QRect(20, 40, 260, 90), Qt::AlignLeft | Qt::AlignVCenter, "Ludora");
    QFont sub("Tahoma");
    sub.setPixelSize(15);
    p.setFont(sub);
    p.setPen(Qt::white);
    p.drawText(QRect(24, 125, 280, 24), Qt::AlignLeft | Qt::AlignVCenter, "Pick a game. Press a button. Play.");
    p.end();
    return picture;
}

} // namespace ludora
