#include "widgets/CachedGrooveStyle.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOptionSlider>

namespace ludora::widgets {

namespace {

// The palette by its colours, not by its identity: a window made again with
// the same colours (the picker, at every open) finds its grooves drawn, and
// the cache does not fill up with copies of them.
QString PaletteColours(const QPalette& palette) {
    QString out;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const QBrush& brush = palette.brush(palette.currentColorGroup(), QPalette::ColorRole(role));
        if (brush.style() > Qt::SolidPattern)
            return QStringLiteral("p%1").arg(palette.cacheKey());
        out += brush.style() == Qt::NoBrush ? QStringLiteral("-.")
                                            : QString::number(quint64(brush.color().rgba64()), 16) + u'.';
    }
    return out;
}

} // namespace

CachedGrooveStyle::CachedGrooveStyle(const QString& key) : QProxyStyle(key) {}

void CachedGrooveStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || !(bar->subControls & SC_ScrollBarGroove) || bar->rect.isEmpty() ||
        !painter->device()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatio();
    // Everything the groove's look can depend on, nothing of the bar's values.
    const QString key = QStringLiteral("ludora-groove-%1x%2-%3-%4-%5-%6-%7-%8")
                            .arg(bar->rect.width())
                            .arg(bar->rect.height())
                            .arg(int(bar->orientation))
                            .arg(PaletteColours(bar->palette))
                            .arg(int(bar->palette.currentColorGroup()))
                            .arg(uint(bar->state))
                            .arg(int(bar->direction))
                            .arg(ratio);
    QPixmap groove;
    if (!QPixmapCache::find(key, &groove)) {
        QImage image((QSizeF(bar->rect.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QStyleOptionSlider grooveOnly(*bar);
        grooveOnly.rect.moveTopLeft(QPoint(0, 0));
        grooveOnly.subControls = SC_ScrollBarGroove;
        QPainter imagePainter(&image);
        QProxyStyle::drawComplexControl(control, &grooveOnly, &imagePainter, widget);
        imagePainter.end();
        groove = QPixmap::fromImage(std::move(image));
        QPixmapCache::insert(key, groove);
    }
    painter->drawPixmap(bar->rect.topLeft(), groove);
    QStyleOptionSlider rest(*bar);
    rest.subControls &= ~SC_ScrollBarGroove;
    QProxyStyle::drawComplexControl(control, &rest, painter, widget);
}

} // namespace ludora::widgets
