#pragma once

#include <QProxyStyle>

#include <memory>

namespace ludora::widgets {

// The application's style, with scroll bar grooves drawn from a cache. A
// groove spans the whole bar and looks the same whatever the list holds, yet
// the raster engine splits each tall fill of it into pieces handed to its
// thread pool and waited for: about a millisecond per repaint, every time a
// list gets or changes its scroll bar. Pixels are those of the style.
//
// The style below caches what it draws under keys that hold the palette's
// identity, and a window made again (the picker, at every open) brings new
// palettes of the same colours: each open would add a copy of every frame,
// arrow and handle until the cache is full (10 MB). So every element is
// drawn with one palette per set of colours.
class CachedGrooveStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that name (as QStyle::name() gives it).
    explicit CachedGrooveStyle(const QString& key);
    // Over that style, which it takes.
    explicit CachedGrooveStyle(QStyle* base);
    ~CachedGrooveStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    class SamePalettes;
    class PaletteSwap;
    std::unique_ptr<SamePalettes> m_palettes;
};

} // namespace ludora::widgets
