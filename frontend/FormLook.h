#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QAbstractItemView;
class QGroupBox;
class QRect;
class QString;
class QWidget;

namespace ludora {

// Tahoma at a character height in pixels, or its stand-in (widgets::DesignFont).
QFont TahomaFont(int pixelSize);
// The lists' font: Tahoma at 21 pixels.
QFont ListFont();

// One colour for a role in every state, so an inactive window looks the same.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);
// Styles differ in the role they draw a group box's caption with.
void SetTitleColour(QWidget* box, const QColor& colour);

// The main form's and the picker's lists sit in captioned group boxes and
// look alike. A group box laid out to hold one list, in the designed font
// and colours:
QGroupBox* MakeListGroup(QWidget* parent, const QString& caption, const QRect& geometry);
// A list in the designed font and colours, without frame or sideways scrolling.
void StyleList(QAbstractItemView* list);
// The configured colours of a group box and the list in it.
void ColourListGroup(QGroupBox* box, QAbstractItemView* list, const QColor& background, const QColor& titleFont,
                     const QColor& listFont);

} // namespace ludora
