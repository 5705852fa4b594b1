#include "frontend/FormLook.h"

#include "widgets/FormScale.h"

#include <QWidget>

namespace ludora {

QFont TahomaFont(int pixelSize) {
    return widgets::DesignFont(pixelSize);
}

QFont ListFont() {
    QFont font = TahomaFont(21);
    // File names need no shaping; skipping it makes a page of rows paint in
    // about half the time. Scripts that need shaping still get it.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Active, role, colour);
    pal.setColor(QPalette::Inactive, role, colour);
    pal.setColor(QPalette::Disabled, role, colour);
    widget->setPalette(pal);
}

void SetTitleColour(QWidget* box, const QColor& colour) {
    SetColour(box, QPalette::WindowText, colour);
    SetColour(box, QPalette::Text, colour);
}

} // namespace ludora
