#include "tests/support/ConfigDatabase.h"

#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbSchema.h"
#include "shared/DbStatement.h"

namespace ludora::test {

void MakeDatabase(const QString& path, const std::optional<Settings>& config, const QList<SystemRow>& systems) {
    CreateConfigDatabase(path);
    Database db;
    db.SetDatabaseName(path);
    db.Open();
    DataSet sys(db);
    SetUpSystemsDataSet(sys, ConfigAccess::ReadWrite);
    sys.Open();
    for (const SystemRow& row : systems) {
        sys.Insert();
        sys.FieldByName("DISPLAYNAME").SetAsString(row.displayName);
        sys.FieldByName("ROMEXTENSIONS").SetAsString(row.romExtensions);
        sys.FieldByName("COMMANDLINE").SetAsString(row.commandLine);
        sys.FieldByName("WORKINGDIR").SetAsString(row.workingDir);
        sys.FieldByName("ROMFOLDER").SetAsString(row.romFolder);
        if (row.closeUsingWmClose)
            sys.FieldByName("CLOSE_USING_WM_CLOSE").SetAsInteger(*row.closeUsingWmClose);
        else
            sys.FieldByName("CLOSE_USING_WM_CLOSE").Clear();
        sys.Post();
    }
    if (config) {
        DataSet cfg(db);
        SetUpConfigDataSet(cfg, ConfigAccess::ReadWrite);
        cfg.Open();
        cfg.Insert();
        const std::pair<const char*, std::optional<qint32>> columns[] = {
            {"WIDTH", config->width},
            {"HEIGHT", config->height},
            {"DISABLE_MOUSE_CURSOR", config->disableMouseCursor},
            {"GUI_TITLE_FONT_COLOR", config->titleFontColor},
            {"GUI_LIST_FONT_COLOR", config->listFontColor},
            {"GUI_BG_COLOR", config->bgColor},
            {"JOY_ENTER", config->joyEnter},
            {"JOY_ESC", config->joyEsc},
            {"JOY_PGUP", config->joyPgUp},
            {"JOY_PGDN", config->joyPgDn},
            {"JOY_CLOSE", config->joyClose},
        };
        for (const auto& [column, value] : columns) {
            if (value)
                cfg.FieldByName(column).SetAsInteger(*value);
            else
                cfg.FieldByName(column).Clear();
        }
        cfg.Post();
    }
    db.Close();
}

void RunStatements(const QString& path, const QStringList& statements) {
    Database db;
    db.SetDatabaseName(path);
    db.Open();
    for (const QString& sql : statements)
        DbStatement(db, sql).Run({});
    db.Close();
}

void ForEachCommittedRow(const QString& path, const QString& sql, const std::function<void(DataSet&)>& take) {
    Database db;
    db.SetDatabaseName(path);
    db.Open();
    DataSet query(db);
    query.SetSelectSql(sql);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
        take(query);
}

QList<QStringList> CommittedRows(const QString& path, const QString& sql, const QString& nullText) {
    QList<QStringList> rows;
    ForEachCommittedRow(path, sql, [&](DataSet& query) {
        QStringList row;
        for (Field* field : query.Fields())
            row << (field->IsNull() ? nullText : field->AsString());
        rows << row;
    });
    return rows;
}

} // namespace ludora::test
