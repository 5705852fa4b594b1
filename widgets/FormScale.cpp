/*
 * Scales coordinates laid out for the design font to the font a form really got. For measures the
 * font's average advance over the 52 letters and divides it by 6, divides the line height by 13,
 * and clamps each factor to at least 1; Left and Top round a scaled coordinate to the nearest
 * pixel.
 */
#include "widgets/FormScale.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ludora::widgets {

namespace {

// Windows sizes dialogs by the average width of these letters; Tahoma at 11
// pixels averages 6 pixels with a 13-pixel line.
const QString Letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr double DesignLetterWidth = 6.0;
constexpr double DesignLineHeight = 13.0;

} // namespace

QFont DesignFont(int pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixelSize);
    return font;
}

FormScale FormScale::For(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double x = metrics.horizontalAdvance(Letters) / Letters.size() / DesignLetterWidth;
    const double y = metrics.height() / DesignLineHeight;
    return FormScale(std::max(1.0, x), std::max(1.0, y));
}

int FormScale::Left(int left) const {
    return int(std::lround(left * m_x));
}

int FormScale::Top(int top) const {
    return int(std::lround(top * m_y));
}

QRect FormScale::Rect(int left, int top, int width, int height) const {
    const int l = Left(left);
    const int t = Top(top);
    // Both edges are scaled, not the width: with x at 1.5, a control at left 1 and width 1 ends at
    // lround(3), which is 3, and a neighbour starting at design 2 also starts at 3, so they still
    // touch.
    return QRect(l, t, Left(left + width) - l, Top(top + height) - t);
}

} // namespace ludora::widgets
