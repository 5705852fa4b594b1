/*
 * Helpers that give the lists and their group boxes a shared look. Fonts come from
 * widgets::DesignFont, and each colour is set in the Active, Inactive and Disabled groups of the
 * widget's palette. MakeListGroup and StyleList apply the design's colours, and ColourListGroup
 * can replace them with configured ones.
 */
#include "frontend/FormLook.h"

#include "widgets/FormScale.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QVBoxLayout>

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
    // Setting all three groups keeps the look unchanged when the window loses focus or the widget
    // is disabled.
    pal.setColor(QPalette::Active, role, colour);
    pal.setColor(QPalette::Inactive, role, colour);
    pal.setColor(QPalette::Disabled, role, colour);
    widget->setPalette(pal);
}

void SetTitleColour(QWidget* box, const QColor& colour) {
    SetColour(box, QPalette::WindowText, colour);
    SetColour(box, QPalette::Text, colour);
}

QGroupBox* MakeListGroup(QWidget* parent, const QString& caption, const QRect& geometry) {
    auto* box = new QGroupBox(caption, parent);
    box->setGeometry(geometry);
    box->setFont(TahomaFont(27));
    // Without auto-fill, the Window colour set by ColourListGroup would not be painted behind the
    // box.
    box->setAutoFillBackground(true);
    SetTitleColour(box, QColor(0xFF, 0xFF, 0x00));
    // The caller adds the list to this layout, which leaves a 2 px margin around it.
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    return box;
}

void StyleList(QAbstractItemView* list) {
    list->setFont(ListFont());
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetColour(list, QPalette::Base, QColor(0x80, 0x80, 0x80));
    SetColour(list, QPalette::Text, QColor(0xFF, 0xFF, 0xFF));
}

void ColourListGroup(QGroupBox* box, QAbstractItemView* list, const QColor& background, const QColor& titleFont,
                     const QColor& listFont) {
    SetColour(box, QPalette::Window, background);
    SetTitleColour(box, titleFont);
    // Base is the list's background; giving it the box's colour lets the list blend into its box.
    SetColour(list, QPalette::Base, background);
    SetColour(list, QPalette::Text, listFont);
}

} // namespace ludora
