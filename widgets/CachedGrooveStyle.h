#pragma once

#include <QProxyStyle>

namespace ludora::widgets {

// The application's style, with scroll bar grooves drawn from a cache. A
// groove spans the whole bar and looks the same whatever the list holds, yet
// the raster engine splits each tall fill of it into pieces handed to its
// thread pool and waited for: about a millisecond per repaint, every time a
// list gets or changes its scroll bar. Pixels are those of the style.
class CachedGrooveStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style of that name (as QStyle::name() gives it).
    explicit CachedGrooveStyle(const QString& key);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace ludora::widgets
