#pragma once

#include "tests/support/ArchiveFiles.h"
#include "tests/support/ConfigDatabase.h"
#include "tests/support/Wait.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

class QColor;
class QRect;
class QTimer;
class QWidget;

namespace ludora::test {

// Message boxes shown while it lives are recorded and answered with OK.
class MessageCatcher {
public:
    struct Shown {
        QString text;
        QString caption;
        int icon;
        // What CutCaptions found on the box as it was shown.
        QStringList cut;
    };
    MessageCatcher();
    ~MessageCatcher();
    QList<Shown> messages;

private:
    QTimer* m_timer;
};

// Captions of a shown window and its visible children that are not shown
// whole: a label's, button's, check box's, group box's or tab's text that
// needs more room, by the widget's own font metrics, than its style gives it,
// or whose room is cut off by a parent or covered by a child. One line each,
// naming the widget, the text, and the room needed and had.
QStringList CutCaptions(QWidget* window);

// Whether some pixel of the screen region r has the colour.
bool RegionHasColour(const QRect& r, const QColor& colour);

} // namespace ludora::test
