#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QKeyEvent;
class QWidget;

namespace ludora {

namespace widgets {
class ListBox;
}

// Tahoma at a character height in pixels, or its stand-in (widgets::DesignFont).
QFont TahomaFont(int pixelSize);
// The lists' font: Tahoma at 21 pixels.
QFont ListFont();

// One colour for a role in every state, so an inactive window looks the same.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);
// Styles differ in the role they draw a group box's caption with.
void SetTitleColour(QWidget* box, const QColor& colour);

// The keys a plain list box handles itself and Qt's list view does not:
// Left and Right step like Up and Down, and a typed character goes to the
// next entry beginning with it rather than searching for a typed prefix.
// Returns whether the key was used.
bool ListBoxKey(widgets::ListBox* list, QKeyEvent* event);

} // namespace ludora
