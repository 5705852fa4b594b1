#pragma once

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

namespace ludora::test {

// Message boxes shown while it lives are recorded and answered with OK.
class MessageCatcher {
public:
    struct Shown {
        QString text;
        QString caption;
        int icon;
    };
    MessageCatcher();
    ~MessageCatcher();
    QList<Shown> messages;

private:
    QTimer* m_timer;
};

// Creates files (empty) and folders ("name/") below root.
void MakeFiles(const QString& root, const QStringList& names);

// Whether some pixel of the screen region r has the colour.
bool RegionHasColour(const QRect& r, const QColor& colour);

} // namespace ludora::test
