#include "frontend/uFrmSplash.h"

#include "frontend/SplashArtData.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionFrame>

namespace ludora {

namespace {

// A one-pixel panel border as a QFrame of that shadow draws it.
void DrawPanel(QPainter& p, const QWidget* widget, const QRect& rect, QFrame::Shadow shadow) {
    QStyleOptionFrame option;
    option.initFrom(widget);
    option.rect = rect;
    option.frameShape = QFrame::Panel;
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.state |= shadow == QFrame::Sunken ? QStyle::State_Sunken : QStyle::State_Raised;
    widget->style()->drawControl(QStyle::CE_ShapedFrame, &option, &p, widget);
}

} // namespace

TFrmSplash::TFrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      Panel1(0, 0, 404, 304),
      Image1(2, 2, 400, 300),
      Label1(QPoint(333, 182), QSize(SplashArtVersion.width, SplashArtVersion.height)),
      Label2(QPoint(57, 287), QSize(SplashArtCredits.width, SplashArtCredits.height)) {
    setWindowTitle("FrmSplash");
    setFixedSize(404, 304);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}

void TFrmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A raised panel with a sunken one inside, the picture filling the
    // latter, and the labels' text (SplashArt.h) over the picture.
    DrawPanel(p, this, Panel1, QFrame::Raised);
    DrawPanel(p, this, Panel1.adjusted(1, 1, -1, -1), QFrame::Sunken);
    p.drawImage(Image1.topLeft(), SplashArtPicture.Image());
    p.drawImage(Label1.topLeft(), SplashArtVersion.Image());
    p.drawImage(Label2.topLeft(), SplashArtCredits.Image());
}

} // namespace ludora
