#pragma once

#include "shared/ConfigStatements.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace ludora {

class DataSet;
class Database;

// How a program uses the configuration tables: the front end only reads, the
// Config Manager, the database tool and the tests also write.
enum class ConfigAccess { ReadOnly, ReadWrite };

// The one place that gives the CONFIG and SYSTEMS datasets their statements
// (and SYSTEMS its ID generator); the datasets are not opened here.
void SetUpConfigDataSet(DataSet& dataSet, ConfigAccess access);
void SetUpSystemsDataSet(DataSet& dataSet, ConfigAccess access);

// Whether the login of db may change the configuration: false when the
// server refuses it the right (an account made to only read). Changes
// nothing. Throws DbError when the connection is gone.
bool MayChangeConfig(Database& db);

// The CONFIG row, column by column; nullopt is NULL. The default is a row of
// NULLs, which is also what no row at all reads as.
struct Settings {
    std::optional<qint32> width;
    std::optional<qint32> height;
    std::optional<qint32> disableMouseCursor;
    std::optional<qint32> titleFontColor;
    std::optional<qint32> listFontColor;
    std::optional<qint32> bgColor;
    // Joystick input state codes.
    std::optional<qint32> joyEnter;
    std::optional<qint32> joyEsc;
    std::optional<qint32> joyPgUp;
    std::optional<qint32> joyPgDn;
    std::optional<qint32> joyClose;

    bool operator==(const Settings&) const = default;
};

// The row the Config Manager makes when CONFIG has none.
Settings NewSettingsRow();

// The CONFIG column that member holds: names come from the one column list
// behind the reader and the writer, so a new column is one entry there.
const char* ColumnOf(std::optional<qint32> Settings::*member);

// The current row of a CONFIG dataset; a closed dataset, or one without
// rows, reads as a row of NULLs. A column CONFIG lacks throws DbError.
Settings ReadSettings(DataSet& config);
// Sets every column of the current row of a CONFIG dataset in Insert or Edit
// state; posting is the caller's.
void WriteSettings(DataSet& config, const Settings& settings);

// The current row of a SYSTEMS dataset, as the front end uses it: NULL text
// reads as "", a NULL number as 0. A closed dataset, or one without rows,
// reads as a row of NULLs.
struct SystemSettings {
    QString displayName;
    QString romExtensions;
    QString commandLine;
    QString workingDir;
    QString romFolder;
    qint32 closeUsingWmClose = 0;
};
SystemSettings ReadSystemSettings(DataSet& systems);

// The SYSTEMS column that member holds, from the same kind of list.
const char* ColumnOf(QString SystemSettings::*member);
const char* ColumnOf(qint32 SystemSettings::*member);
// Sets those columns of the current row of a SYSTEMS dataset in Insert or
// Edit state; posting is the caller's.
void WriteSystemSettings(DataSet& systems, const SystemSettings& system);

// The stored ROMEXTENSIONS text, entry by entry. Breaks are CR, LF and ";"
// (";" stands for a line feed), CR LF or CR ";" is one break; nothing is
// trimmed, so two breaks in a row give an empty entry, and a text without a
// final break keeps its last entry.
QStringList SplitExtensionList(const QString& text);
// The text stored for entries: each followed by CR ";".
QString JoinExtensionList(const QStringList& entries);

} // namespace ludora
