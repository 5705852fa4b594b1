/*
 * Draws the splash picture and its labels with Qt's painting, for the build-time tool that stores
 * their pixels. DrawSplashArt paints a gradient, five screens, a joystick and two lines of text on
 * an opaque image. DrawSplashLabel renders a real QLabel, so the text comes out exactly as the
 * label paints it. QLabel is a widget, so a QApplication must exist.
 */
#include "frontend/SplashArt.h"

#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

namespace ludora {

QImage DrawSplashLabel(const QString& text, int width) {
    QFont font("MS Sans Serif");
    font.setPixelSize(11);
    font.setBold(true);
    QLabel label(text);
    label.setFont(font);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label.setPalette(palette);
    // With a width, the label keeps its hint height for that width and centres the text. Without
    // one, adjustSize fits the label to the text.
    if (width > 0) {
        label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label.resize(width, label.sizeHint().height());
    } else {
        label.adjustSize();
    }
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // render is given DrawChildren without DrawWindowBackground, so the label's background is not
    // painted and the image stays transparent around the text.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage DrawSplashArt() {
    // RGB32 has no alpha, so the gradient fills every pixel before anything else is drawn.
    QImage picture(SplashArtWidth, SplashArtHeight, QImage::Format_RGB32);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, SplashArtHeight);
    sky.setColorAt(0.0, QColor(18, 24, 64));
    sky.setColorAt(1.0, QColor(92, 40, 120));
    p.fillRect(picture.rect(), sky);

    // A row of arcade-like screens along the bottom.
    for (int i = 0; i < 5; ++i) {
        // Five 60 x 80 screens sit 75 pixels apart. The last one, i = 4, spans x 320 to 380,
        // inside the 400-wide picture.
        const QRect cabinet(20 + i * 75, 190, 60, 80);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 30, 36));
        p.drawRoundedRect(cabinet, 6, 6);
        // Hues step by 60 from 180, giving 180, 240, 300, 0 and 60 degrees.
        p.setBrush(QColor::fromHsv((i * 60 + 180) % 360, 160, 230));
        // The lit screen is inset 8 pixels on three sides and 40 at the bottom, leaving 44 x 32.
        p.drawRect(cabinet.adjusted(8, 8, -8, -40));
    }

    // Joystick: base, shaft and ball.
    p.setBrush(QColor(40, 40, 48));
    p.drawEllipse(QPoint(320, 120), 42, 16);
    p.setPen(QPen(QColor(200, 200, 210), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(320, 118, 305, 60);
    // The pen is cleared after the shaft so the ball is drawn without an outline.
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
    // The painter is ended before the image is returned, so the returned copy holds every stroke.
    p.end();
    return picture;
}

} // namespace ludora
