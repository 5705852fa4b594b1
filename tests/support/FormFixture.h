#pragma once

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

struct SystemRow {
    QString displayName;
    QString romExtensions;
    QString commandLine;
    QString workingDir;
    QString romFolder;
    std::optional<qint32> closeUsingWmClose = 1;
};

struct ConfigRow {
    std::optional<qint32> width = 1024;
    std::optional<qint32> height = 768;
    std::optional<qint32> disableMouseCursor = 0;
    qint32 titleFontColor = 0x0000FFFF;
    qint32 listFontColor = 0x00FFFFFF;
    qint32 bgColor = 0x00808080;
    // Joystick input state codes; none means NULL.
    std::optional<qint32> joyEnter;
    std::optional<qint32> joyEsc;
    std::optional<qint32> joyPgUp;
    std::optional<qint32> joyPgDn;
    std::optional<qint32> joyClose;
};

// Makes a real data.fdb with the given rows (no CONFIG row when config is empty).
void MakeDatabase(const QString& path, const std::optional<ConfigRow>& config, const QList<SystemRow>& systems);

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
