#include "widgets/CachedGrooveStyle.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOptionSlider>

#include <utility>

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

// The first palette met with each set of colours. Bounded: past that many
// looks a palette is drawn as it comes (at worst the cache fills as before).
class CachedGrooveStyle::SamePalettes {
public:
    // The palette to draw with instead of palette; null to keep it.
    const QPalette* Find(const QPalette& palette) {
        // Most calls come with a palette just seen: its identity is enough.
        for (const auto& [key, index] : m_recent) {
            if (key == palette.cacheKey())
                return &m_palettes[index];
        }
        qsizetype index = -1;
        for (qsizetype i = 0; i < m_palettes.size() && index < 0; ++i) {
            if (m_palettes[i] == palette)
                index = i;
        }
        if (index < 0) {
            if (m_palettes.size() >= MaxPalettes)
                return nullptr;
            m_palettes.append(palette);
            index = m_palettes.size() - 1;
        }
        if (m_recent.size() >= MaxRecent)
            m_recent.clear();
        m_recent.append({palette.cacheKey(), index});
        return &m_palettes[index];
    }

private:
    static constexpr qsizetype MaxPalettes = 64;
    static constexpr qsizetype MaxRecent = 32;
    QList<QPalette> m_palettes;
    QList<std::pair<qint64, qsizetype>> m_recent;
};

// For one draw call, the option carries the kept palette of its colours (its
// own colour group kept); the caller's option is as it was on return.
class CachedGrooveStyle::PaletteSwap {
public:
    PaletteSwap(SamePalettes& palettes, const QStyleOption* option) {
        if (!option)
            return;
        const QPalette* same = palettes.Find(option->palette);
        if (!same || same->cacheKey() == option->palette.cacheKey())
            return;
        // Options are the callers' stack objects handed on as const; the
        // palette goes back before the call returns.
        m_option = const_cast<QStyleOption*>(option);
        QPalette swapped = *same;
        swapped.setCurrentColorGroup(option->palette.currentColorGroup());
        m_saved = std::exchange(m_option->palette, swapped);
    }
    ~PaletteSwap() {
        if (m_option)
            m_option->palette = std::move(m_saved);
    }
    PaletteSwap(const PaletteSwap&) = delete;
    PaletteSwap& operator=(const PaletteSwap&) = delete;

private:
    QStyleOption* m_option = nullptr;
    QPalette m_saved;
};

CachedGrooveStyle::CachedGrooveStyle(const QString& key)
    : QProxyStyle(key), m_palettes(std::make_unique<SamePalettes>()) {}

CachedGrooveStyle::CachedGrooveStyle(QStyle* base) : QProxyStyle(base), m_palettes(std::make_unique<SamePalettes>()) {}

CachedGrooveStyle::~CachedGrooveStyle() = default;

void CachedGrooveStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                      const QWidget* widget) const {
    const PaletteSwap swap(*m_palettes, option);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CachedGrooveStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    const PaletteSwap swap(*m_palettes, option);
    QProxyStyle::drawControl(element, option, painter, widget);
}

void CachedGrooveStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                           QPainter* painter, const QWidget* widget) const {
    const PaletteSwap swap(*m_palettes, option);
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
