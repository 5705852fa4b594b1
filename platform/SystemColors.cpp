#include "SystemColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace ludora::platform {

namespace {

bool RoleForIndex(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role) {
    group = QPalette::Active;
    switch (index) {
    case 1: // desktop background
    case 4: // menu
        role = QPalette::Base;
        return true;
    case 5: // window
        role = QPalette::Window;
        return true;
    case 0:  // scroll bar
    case 15: // button face
    case 25: // menu bar
        role = QPalette::Button;
        return true;
    case 6:  // window frame
    case 16: // button shadow
        role = QPalette::Dark;
        return true;
    case 7: // menu text
    case 8: // window text
        role = QPalette::WindowText;
        return true;
    case 2:  // active caption
    case 13: // highlight
    case 26: // hot light
    case 27: // gradient active caption
        role = QPalette::Highlight;
        return true;
    case 3:  // inactive caption
    case 28: // gradient inactive caption
        group = QPalette::Inactive;
        role = QPalette::Highlight;
        return true;
    case 9:  // caption text
    case 14: // highlight text
        role = QPalette::HighlightedText;
        return true;
    case 10: // active border
    case 11: // inactive border
    case 12: // application workspace
        role = QPalette::Window;
        return true;
    case 17: // gray text
        group = QPalette::Disabled;
        role = QPalette::WindowText;
        return true;
    case 18: // button text
        role = QPalette::ButtonText;
        return true;
    case 19: // inactive caption text
        group = QPalette::Inactive;
        role = QPalette::HighlightedText;
        return true;
    case 20: // 3D highlight
        role = QPalette::Light;
        return true;
    case 21: // 3D dark shadow
        role = QPalette::Shadow;
        return true;
    case 22: // 3D light
        role = QPalette::Midlight;
        return true;
    case 23: // tooltip text
        role = QPalette::ToolTipText;
        return true;
    case 24: // tooltip background
        role = QPalette::ToolTipBase;
        return true;
    case 29: // menu highlight
        role = QPalette::Highlight;
        return true;
    case 30: // menu bar face
        role = QPalette::Window;
        return true;
    default:
        return false;
    }
}

} // namespace

QColor ColorFromValue(qint32 value) {
    const quint32 v = static_cast<quint32>(value);
    if ((v >> 24) == 0xFF) {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        if (!RoleForIndex(static_cast<int>(v & 0xFF), group, role))
            return QColor(Qt::black);
        return QGuiApplication::palette().color(group, role);
    }
    // Any other top byte is not a colour the programs write; read the low
    // three bytes as RGB all the same rather than failing.
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

} // namespace ludora::platform
