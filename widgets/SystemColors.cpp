#include "widgets/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <iterator>

namespace ludora::widgets {

namespace {

struct PaletteEntry {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr QPalette::ColorGroup kActive = QPalette::Active;
constexpr QPalette::ColorGroup kInactive = QPalette::Inactive;

// The desktop's system colours by their index.
constexpr PaletteEntry kSystemColours[] = {
    {kActive, QPalette::Button},                // 0 scroll bar
    {kActive, QPalette::Base},                  // 1 desktop background
    {kActive, QPalette::Highlight},             // 2 active caption
    {kInactive, QPalette::Highlight},           // 3 inactive caption
    {kActive, QPalette::Base},                  // 4 menu
    {kActive, QPalette::Window},                // 5 window
    {kActive, QPalette::Dark},                  // 6 window frame
    {kActive, QPalette::WindowText},            // 7 menu text
    {kActive, QPalette::WindowText},            // 8 window text
    {kActive, QPalette::HighlightedText},       // 9 caption text
    {kActive, QPalette::Window},                // 10 active border
    {kActive, QPalette::Window},                // 11 inactive border
    {kActive, QPalette::Window},                // 12 application workspace
    {kActive, QPalette::Highlight},             // 13 highlight
    {kActive, QPalette::HighlightedText},       // 14 highlight text
    {kActive, QPalette::Button},                // 15 button face
    {kActive, QPalette::Dark},                  // 16 button shadow
    {QPalette::Disabled, QPalette::WindowText}, // 17 gray text
    {kActive, QPalette::ButtonText},            // 18 button text
    {kInactive, QPalette::HighlightedText},     // 19 inactive caption text
    {kActive, QPalette::Light},                 // 20 3D highlight
    {kActive, QPalette::Shadow},                // 21 3D dark shadow
    {kActive, QPalette::Midlight},              // 22 3D light
    {kActive, QPalette::ToolTipText},           // 23 tooltip text
    {kActive, QPalette::ToolTipBase},           // 24 tooltip background
    {kActive, QPalette::Button},                // 25 menu bar
    {kActive, QPalette::Highlight},             // 26 hot light
    {kActive, QPalette::Highlight},             // 27 gradient active caption
    {kInactive, QPalette::Highlight},           // 28 gradient inactive caption
    {kActive, QPalette::Highlight},             // 29 menu highlight
    {kActive, QPalette::Window},                // 30 menu bar face
};

} // namespace

QColor ColorFromValue(qint32 value) {
    const quint32 v = static_cast<quint32>(value);
    if ((v >> 24) == 0xFF) {
        const quint32 index = v & 0xFF;
        if (index >= std::size(kSystemColours))
            return QColor(Qt::black);
        return QGuiApplication::palette().color(kSystemColours[index].group, kSystemColours[index].role);
    }
    // Any other top byte is not a colour the programs write; read the low
    // three bytes as RGB all the same rather than failing.
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

} // namespace ludora::widgets
