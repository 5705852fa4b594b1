#include "shared/ConfigStore.h"

#include "shared/DataSet.h"
#include "shared/DbError.h"
#include "shared/DbStatement.h"
#include "shared/Field.h"

#include <ibase.h>

namespace ludora {

void SetUpConfigDataSet(DataSet& dataSet, ConfigAccess access) {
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
    dataSet.SetGenerator(QStringLiteral("ID"), QString::fromLatin1(SystemsGenerator), 1);
}

bool MayChangeConfig(Database& db) {
    try {
        // Rights are checked when a statement runs, even one that touches no row.
        DbStatement(db, QStringLiteral("update CONFIG set WIDTH = WIDTH where 1 = 0")).Run({});
        return true;
    } catch (const DbError& e) {
        if (e.ConnectionLost())
            throw;
        return !e.Has(isc_no_priv);
    }
}

namespace {

bool HasRow(const DataSet& dataSet) {
    return dataSet.Active() && !dataSet.IsEmpty();
}

std::optional<qint32> Integer(DataSet& dataSet, const char* column) {
    const Field& field = dataSet.FieldByName(column);
    if (field.IsNull())
        return std::nullopt;
    return field.AsInteger();
}

} // namespace

Settings ReadSettings(DataSet& config) {
    if (!HasRow(config))
        return {};
    Settings row;
    row.width = Integer(config, "WIDTH");
    row.height = Integer(config, "HEIGHT");
    row.disableMouseCursor = Integer(config, "DISABLE_MOUSE_CURSOR");
    row.titleFontColor = Integer(config, "GUI_TITLE_FONT_COLOR");
    row.listFontColor = Integer(config, "GUI_LIST_FONT_COLOR");
    row.bgColor = Integer(config, "GUI_BG_COLOR");
    row.joyEnter = Integer(config, "JOY_ENTER");
    row.joyEsc = Integer(config, "JOY_ESC");
    row.joyPgUp = Integer(config, "JOY_PGUP");
    row.joyPgDn = Integer(config, "JOY_PGDN");
    row.joyClose = Integer(config, "JOY_CLOSE");
    return row;
}

SystemSettings ReadSystemSettings(DataSet& systems) {
    if (!HasRow(systems))
        return {};
    SystemSettings row;
    row.displayName = systems.FieldByName("DISPLAYNAME").AsString();
    row.romExtensions = systems.FieldByName("ROMEXTENSIONS").AsString();
    row.commandLine = systems.FieldByName("COMMANDLINE").AsString();
    row.workingDir = systems.FieldByName("WORKINGDIR").AsString();
    row.romFolder = systems.FieldByName("ROMFOLDER").AsString();
    row.closeUsingWmClose = systems.FieldByName("CLOSE_USING_WM_CLOSE").AsInteger();
    return row;
}

QStringList SplitExtensionList(const QString& text) {
    QStringList entries;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n' || c == ';') {
            entries.append(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == ';'))
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        entries.append(line);
    return entries;
}

QString JoinExtensionList(const QStringList& entries) {
    QString text;
    for (const QString& entry : entries)
        text += entry + QStringLiteral("\r;");
    return text;
}

} // namespace ludora
