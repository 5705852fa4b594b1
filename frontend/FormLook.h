#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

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

} // namespace ludora
