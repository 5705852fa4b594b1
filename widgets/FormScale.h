#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace ludora::widgets {

// Tahoma at a character height in pixels. Where Tahoma is missing, Liberation
// Sans stands in when the machine has it: of the common families it is the
// nearest in width. Otherwise fontconfig picks, which may be far wider or, on
// a machine with only the Liberation fonts, fixed-pitch.
QFont DesignFont(int pixelSize);

// Turns geometry laid out for Tahoma at 11 pixels into geometry for the font
// a form really got: wider by the ratio of the average letter widths, taller
// by the ratio of the line heights (as dialog units follow a dialog's font),
// never smaller than designed. Each edge is scaled on its own, so controls
// that lined up or touched in the design still do.
class FormScale {
public:
    FormScale() = default;
    FormScale(double x, double y) : m_x(x), m_y(y) {}
    static FormScale For(const QFont& font);

    double X() const { return m_x; }
    double Y() const { return m_y; }
    int Left(int left) const;
    int Top(int top) const;
    QPoint Point(int left, int top) const { return {Left(left), Top(top)}; }
    QSize Size(int width, int height) const { return {Left(width), Top(height)}; }
    QRect Rect(int left, int top, int width, int height) const;
    QRect Rect(const QRect& design) const { return Rect(design.x(), design.y(), design.width(), design.height()); }

private:
    double m_x = 1.0;
    double m_y = 1.0;
};

} // namespace ludora::widgets
