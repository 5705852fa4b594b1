#pragma once

// Real data.fdb files for the tests: made with given rows, read back as
// another program would see them.

#include "shared/ConfigStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ludora {
class DataSet;
}

namespace ludora::test {

struct SystemRow {
    QString displayName;
    QString romExtensions;
    QString commandLine;
    QString workingDir;
    QString romFolder;
    std::optional<qint32> closeUsingWmClose = 1;
};

// The settings row most tests start from: 1024 x 768, the cursor kept, the
// colours a new row gets, no joystick buttons.
struct ConfigRow : Settings {
    ConfigRow() {
        width = 1024;
        height = 768;
        disableMouseCursor = 0;
        titleFontColor = DefaultTitleFontColor;
        listFontColor = DefaultListFontColor;
        bgColor = DefaultBgColor;
    }
};

// A Row as it starts (Settings: all NULL; ConfigRow: the usual row) with the
// five joystick codes given, nullopt switching a command off.
template <typename Row>
Row WithJoystickCodes(std::optional<qint32> enter, std::optional<qint32> esc, std::optional<qint32> pgUp,
                      std::optional<qint32> pgDn, std::optional<qint32> close) {
    Row row;
    row.joyEnter = enter;
    row.joyEsc = esc;
    row.joyPgUp = pgUp;
    row.joyPgDn = pgDn;
    row.joyClose = close;
    return row;
}

// Makes a real data.fdb with the given rows (no CONFIG row when config is empty).
void MakeDatabase(const QString& path, const std::optional<Settings>& config, const QList<SystemRow>& systems);

// Runs each statement on a connection of its own and commits them.
void RunStatements(const QString& path, const QStringList& statements);

// Runs sql on a connection of its own, which sees only what was committed,
// and hands each row to take.
void ForEachCommittedRow(const QString& path, const QString& sql, const std::function<void(DataSet&)>& take);

// The rows as ForEachCommittedRow sees them, as text; NULL shows as nullText.
QList<QStringList> CommittedRows(const QString& path, const QString& sql,
                                 const QString& nullText = QStringLiteral("<null>"));

} // namespace ludora::test
