/*
 * A combo box of colour values: a Custom... entry first, then one entry per kColours row, each
 * with a small bordered swatch. Selected and ValueAt map an index back to a value, and SetSelected
 * maps a value to an index. Picked runs when the user activates an entry and opens a colour dialog
 * for Custom.... m_lastIndex remembers the entry in effect so a cancelled dialog can return to it,
 * and m_custom holds the value behind Custom....
 */
#include "widgets/ColorBox.h"

#include "widgets/KeyboardReturn.h"
#include "widgets/SystemColors.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include <iterator>

namespace ludora::widgets {

namespace {

struct NamedColour {
    const char* name;
    quint32 value;
};

// Rows with this top byte are desktop colours numbered below it. Picked builds values with a zero
// top byte, so a chosen colour never matches one of them.
constexpr quint32 SystemColour = 0xFF000000u;

// The standard sixteen, the four extended ones, then the desktop's own.
constexpr NamedColour kColours[] = {
    {"Black", 0x000000},
    {"Maroon", 0x000080},
    {"Green", 0x008000},
    {"Olive", 0x008080},
    {"Navy", 0x800000},
    {"Purple", 0x800080},
    {"Teal", 0x808000},
    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},
    {"Lime", 0x00FF00},
    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},
    {"Fuchsia", 0xFF00FF},
    {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0},
    {"Sky Blue", 0xF0CAA6},
    {"Cream", 0xF0FBFF},
    {"Medium Gray", 0xA4A0A0},
    {"Scroll Bar", SystemColour | 0},
    {"Background", SystemColour | 1},
    {"Active Caption", SystemColour | 2},
    {"Inactive Caption", SystemColour | 3},
    {"Menu", SystemColour | 4},
    {"Window", SystemColour | 5},
    {"Window Frame", SystemColour | 6},
    {"Menu Text", SystemColour | 7},
    {"Window Text", SystemColour | 8},
    {"Caption Text", SystemColour | 9},
    {"Active Border", SystemColour | 10},
    {"Inactive Border", SystemColour | 11},
    {"Application Workspace", SystemColour | 12},
    {"Highlight", SystemColour | 13},
    {"Highlight Text", SystemColour | 14},
    {"Button Face", SystemColour | 15},
    {"Button Shadow", SystemColour | 16},
    {"Gray Text", SystemColour | 17},
    {"Button Text", SystemColour | 18},
    {"Inactive Caption Text", SystemColour | 19},
    {"Button Highlight", SystemColour | 20},
    {"3D Dark Shadow", SystemColour | 21},
    {"3D Light", SystemColour | 22},
    {"Info Text", SystemColour | 23},
    {"Info Background", SystemColour | 24},
    {"Menu Bar", SystemColour | 25},
    {"Hot Light", SystemColour | 26},
    {"Gradient Active Caption", SystemColour | 27},
    {"Gradient Inactive Caption", SystemColour | 28},
    {"Menu Highlight", SystemColour | 29},
    {"Menu Bar Face", SystemColour | 30},
};

QIcon Swatch(qint32 value) {
    QPixmap pixmap(16, 12);
    pixmap.fill(ColorFromValue(value));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

} // namespace

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setMaxVisibleItems(16);
    addItem(Swatch(0), "Custom...");
    for (const NamedColour& colour : kColours)
        addItem(Swatch(static_cast<qint32>(colour.value)), colour.name);
    // 0 matches Black, the first row, so the box starts on index 1, not on Custom....
    SetSelected(0);
    connect(this, &QComboBox::activated, this, &ColorBox::Picked);
}

qint32 ColorBox::ValueAt(int index) const {
    // Custom... was added first, so rows sit one index higher than in kColours. Anything out of
    // range, such as -1 when nothing is current, falls back to the custom value. With 51 rows,
    // index 10 gives kColours[9] (Red), and index 52 gives m_custom.
    if (index <= CustomIndex || index > int(std::size(kColours)))
        return m_custom;
    return static_cast<qint32>(kColours[index - 1].value);
}

qint32 ColorBox::Selected() const {
    return ValueAt(currentIndex());
}

void ColorBox::SetSelected(qint32 value) {
    for (int i = 0; i < int(std::size(kColours)); ++i) {
        if (static_cast<qint32>(kColours[i].value) == value) {
            setCurrentIndex(i + 1);
            m_lastIndex = i + 1;
            return;
        }
    }
    // No row holds the value, so it becomes the custom one and its swatch is redrawn.
    SetCustom(value);
    setCurrentIndex(CustomIndex);
    m_lastIndex = CustomIndex;
}

void ColorBox::SetCustom(qint32 value) {
    m_custom = value;
    setItemIcon(CustomIndex, Swatch(value));
}

void ColorBox::Picked(int index) {
    if (index != CustomIndex) {
        m_lastIndex = index;
        return;
    }
    const QColor chosen = [this] {
        const KeyboardReturn keyboard(this);
        return QColorDialog::getColor(ColorFromValue(ValueAt(m_lastIndex)), this);
    }();
    if (!chosen.isValid()) {
        // Cancelled: the box keeps the colour it had.
        setCurrentIndex(m_lastIndex);
        return;
    }
    // Packs red into the low byte, then green, then blue. A colour equal to a row selects that
    // row, so pure red lands on Red at index 10.
    SetSelected(
        static_cast<qint32>(quint32(chosen.red()) | quint32(chosen.green()) << 8 | quint32(chosen.blue()) << 16));
}

} // namespace ludora::widgets
