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
        WriteSystemSettings(sys, {row.displayName, row.romExtensions, row.commandLine, row.workingDir, row.romFolder,
                                  row.closeUsingWmClose.value_or(0)});
        if (!row.closeUsingWmClose)
            sys.FieldByName(ColumnOf(&SystemSettings::closeUsingWmClose)).Clear();
        sys.Post();
    }
    if (config) {
        DataSet cfg(db);
        SetUpConfigDataSet(cfg, ConfigAccess::ReadWrite);
        cfg.Open();
        cfg.Insert();
        WriteSettings(cfg, *config);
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
