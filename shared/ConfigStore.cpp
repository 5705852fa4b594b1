/*
 * Binds the CONFIG and SYSTEMS tables to DataSet objects and converts their current row to and
 * from plain structs. The SetUp functions give a dataset only a select for read-only use, or the
 * full set of statements for read-write use. The readers and writers walk one constant table per
 * struct that pairs each column name with a member pointer, so reading, writing and the ColumnOf
 * lookups all share one list. Writers expect the dataset to be in Insert or Edit state already. A
 * pair of helpers splits and joins the stored extension-list text.
 */
#include "shared/ConfigStore.h"

#include "shared/DataSet.h"
#include "shared/DbError.h"
#include "shared/DbStatement.h"
#include "shared/Field.h"

#include <ibase.h>

namespace ludora {

void SetUpConfigDataSet(DataSet& dataSet, ConfigAccess access) {
    // A read-only dataset gets no insert, modify or delete statement, so a Post or Delete on it
    // fails in DataSet for lack of one.
    if (access == ConfigAccess::ReadOnly) {
        dataSet.SetSelectSql(QryConfigSelect);
        return;
    }
    dataSet.SetSelectSql(DtsConfigSelect);
    dataSet.SetInsertSql(DtsConfigInsert);
    dataSet.SetModifySql(DtsConfigModify);
    dataSet.SetDeleteSql(DtsConfigDelete);
    dataSet.SetRefreshSql(DtsConfigRefresh);
}

void SetUpSystemsDataSet(DataSet& dataSet, ConfigAccess access) {
    if (access == ConfigAccess::ReadOnly) {
        dataSet.SetSelectSql(QrySystemsSelect);
        return;
    }
    dataSet.SetSelectSql(DtsSystemsSelect);
    dataSet.SetInsertSql(DtsSystemsInsert);
    dataSet.SetModifySql(DtsSystemsModify);
    dataSet.SetDeleteSql(DtsSystemsDelete);
    dataSet.SetRefreshSql(DtsSystemsRefresh);
    // An inserted SYSTEMS row posted with ID still NULL gets its ID from SystemsGenerator, stepped
    // by 1, inside DataSet::Post.
    dataSet.SetGenerator(QStringLiteral("ID"), QString::fromLatin1(SystemsGenerator), 1);
}

bool MayChangeConfig(Database& db) {
    try {
        // Rights are checked when a statement runs, even one that touches no row.
        DbStatement(db, QStringLiteral("update CONFIG set WIDTH = WIDTH where 1 = 0")).Run({});
        return true;
    } catch (const DbError& e) {
        // A lost connection is not a refusal of rights, so it is rethrown rather than read as "may
        // not change".
        if (e.ConnectionLost())
            throw;
        // Only a missing-privilege error means no; any other failure of the probe statement
        // returns true.
        return !e.Has(isc_no_priv);
    }
}

namespace {

bool HasRow(const DataSet& dataSet) {
    return dataSet.Active() && !dataSet.IsEmpty();
}

// NULL becomes nullopt, so a NULL column and a stored 0 stay distinct.
std::optional<qint32> Integer(DataSet& dataSet, const char* column) {
    const Field& field = dataSet.FieldByName(column);
    if (field.IsNull())
        return std::nullopt;
    return field.AsInteger();
}

// Each CONFIG column with the Settings member that holds it.
struct SettingsColumn {
    const char* name;
    std::optional<qint32> Settings::*member;
};

constexpr SettingsColumn SettingsTable[] = {
    {"WIDTH", &Settings::width},
    {"HEIGHT", &Settings::height},
    {"DISABLE_MOUSE_CURSOR", &Settings::disableMouseCursor},
    {"GUI_TITLE_FONT_COLOR", &Settings::titleFontColor},
    {"GUI_LIST_FONT_COLOR", &Settings::listFontColor},
    {"GUI_BG_COLOR", &Settings::bgColor},
    {"JOY_ENTER", &Settings::joyEnter},
    {"JOY_ESC", &Settings::joyEsc},
    {"JOY_PGUP", &Settings::joyPgUp},
    {"JOY_PGDN", &Settings::joyPgDn},
    {"JOY_CLOSE", &Settings::joyClose},
};

// Each SYSTEMS column SystemSettings holds (ID is the generator's): text or
// number, the other member null.
struct SystemColumn {
    const char* name;
    QString SystemSettings::*text;
    // Each entry shown sets exactly one of text and number; readers and writers test text first
    // and otherwise use number.
    qint32 SystemSettings::*number;
};

constexpr SystemColumn SystemTable[] = {
    {"DISPLAYNAME", &SystemSettings::displayName, nullptr},
    {"ROMEXTENSIONS", &SystemSettings::romExtensions, nullptr},
    {"COMMANDLINE", &SystemSettings::commandLine, nullptr},
    {"WORKINGDIR", &SystemSettings::workingDir, nullptr},
    {"ROMFOLDER", &SystemSettings::romFolder, nullptr},
    {"CLOSE_USING_WM_CLOSE", nullptr, &SystemSettings::closeUsingWmClose},
};

bool Holds(const SettingsColumn& column, std::optional<qint32> Settings::*member) {
    return column.member == member;
}
bool Holds(const SystemColumn& column, QString SystemSettings::*member) {
    return column.text == member;
}
bool Holds(const SystemColumn& column, qint32 SystemSettings::*member) {
    return column.number == member;
}

// Linear search for the entry whose member pointer matches; an unlisted member trips the assert in
// debug builds and returns nullptr otherwise.
template <typename Table, typename Member> const char* NameIn(const Table& table, Member member) {
    for (const auto& column : table) {
        if (Holds(column, member))
            return column.name;
    }
    Q_ASSERT_X(false, "ColumnOf", "a member without its column");
    return nullptr;
}

} // namespace

Settings NewSettingsRow() {
    Settings row;
    // Only the size, cursor and colour columns get defaults; the five joystick members stay
    // nullopt, so they are written as NULL.
    row.width = DefaultWidth;
    row.height = DefaultHeight;
    row.disableMouseCursor = DefaultDisableMouseCursor;
    row.titleFontColor = DefaultTitleFontColor;
    row.listFontColor = DefaultListFontColor;
    row.bgColor = DefaultBgColor;
    return row;
}

const char* ColumnOf(std::optional<qint32> Settings::*member) {
    return NameIn(SettingsTable, member);
}

Settings ReadSettings(DataSet& config) {
    // A closed or empty dataset gives the default-constructed struct, the same all-NULL row the
    // header describes.
    if (!HasRow(config))
        return {};
    Settings row;
    for (const SettingsColumn& column : SettingsTable)
        row.*column.member = Integer(config, column.name);
    return row;
}

void WriteSettings(DataSet& config, const Settings& settings) {
    for (const SettingsColumn& column : SettingsTable) {
        Field& field = config.FieldByName(column.name);
        // An engaged optional writes its value, and an empty one clears the field to NULL.
        if (const std::optional<qint32>& value = settings.*column.member)
            field.SetAsInteger(*value);
        else
            field.Clear();
    }
}

const char* ColumnOf(QString SystemSettings::*member) {
    return NameIn(SystemTable, member);
}

const char* ColumnOf(qint32 SystemSettings::*member) {
    return NameIn(SystemTable, member);
}

SystemSettings ReadSystemSettings(DataSet& systems) {
    if (!HasRow(systems))
        return {};
    SystemSettings row;
    for (const SystemColumn& column : SystemTable) {
        const Field& field = systems.FieldByName(column.name);
        if (column.text)
            row.*column.text = field.AsString();
        else
            row.*column.number = field.AsInteger();
    }
    return row;
}

void WriteSystemSettings(DataSet& systems, const SystemSettings& system) {
    for (const SystemColumn& column : SystemTable) {
        Field& field = systems.FieldByName(column.name);
        if (column.text)
            field.SetAsString(system.*column.text);
        else
            field.SetAsInteger(system.*column.number);
    }
}

// Splits on CR, LF and ';'. For example, "a\r\nb;c" gives [a, b, c], and "a;;b" gives [a, "", b].
QStringList SplitExtensionList(const QString& text) {
    QStringList entries;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n' || c == ';') {
            entries.append(line);
            line.clear();
            // Only CR followed by LF or ';' counts as one break. LF followed by CR is two breaks,
            // so "a\n\rb" gives [a, "", b].
            if (c == '\r' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == ';'))
                ++i;
        } else {
            line += c;
        }
    }
    // A trailing break leaves line empty, so "a\r;" gives just [a] and not an extra empty entry.
    if (!line.isEmpty())
        entries.append(line);
    return entries;
}

QString JoinExtensionList(const QStringList& entries) {
    QString text;
    // Every entry, the last included, gets CR ';'. This makes ["a", ""] round-trip through
    // SplitExtensionList as "a\r;\r;", and an empty list gives "", which splits back to an empty
    // list.
    for (const QString& entry : entries)
        text += entry + QStringLiteral("\r;");
    return text;
}

} // namespace ludora
