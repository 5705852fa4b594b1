#pragma once

// Real data.fdb files for the tests: made with given rows, read back as
// another program would see them.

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

// Runs each statement on a connection of its own and commits them.
void RunStatements(const QString& path, const QStringList& statements);

// Runs sql on a connection of its own, which sees only what was committed,
// and hands each row to take.
void ForEachCommittedRow(const QString& path, const QString& sql, const std::function<void(DataSet&)>& take);

// The rows as ForEachCommittedRow sees them, as text; NULL shows as nullText.
QList<QStringList> CommittedRows(const QString& path, const QString& sql,
                                 const QString& nullText = QStringLiteral("<null>"));

} // namespace ludora::test
