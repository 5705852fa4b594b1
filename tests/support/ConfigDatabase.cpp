#include "tests/support/ConfigDatabase.h"

#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbSchema.h"
#include "shared/DbStatement.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <stdexcept>
#include <unistd.h>

namespace ludora::test {

namespace {

// Creating a database is the engine's dearest call, and a suite makes
// hundreds: each process creates one and copies it. A copy is as good as a
// new database: the engine tells databases apart by their files.
class EmptyDatabase {
public:
    static const QString& Path() {
        static EmptyDatabase empty;
        return empty.m_path;
    }

private:
    EmptyDatabase() : m_path(m_dir.filePath(QStringLiteral("empty.fdb"))) {
        if (!m_dir.isValid())
            throw std::runtime_error("No temporary folder for the empty database");
        CreateConfigDatabase(m_path);
    }
    ~EmptyDatabase() {
        // A forked child that exits normally must not take the parent's copy.
        if (getpid() != m_owner)
            m_dir.setAutoRemove(false);
    }

    pid_t m_owner = getpid();
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

void MakeDatabase(const QString& path, const std::optional<Settings>& config, const QList<SystemRow>& systems) {
    // A server's database is the server's to create.
    if (IsServerName(path)) {
        CreateConfigDatabase(path);
    } else if (QFileInfo(path).isSymLink() || !QFile::copy(EmptyDatabase::Path(), path)) {
        // Never over an existing file, as a create would refuse it: the copy
        // refuses one, but would follow a dangling link.
        throw std::runtime_error(QStringLiteral("Could not make the database %1").arg(path).toStdString());
    }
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
