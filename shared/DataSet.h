#pragma once

#include "shared/DbStatement.h"
#include "shared/Field.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

namespace ludora {

class Database;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Rows of a select held in memory, with a current row that can be edited,
// inserted, posted and deleted through the statements set on it. Serves both
// the read-only queries and the editable datasets. Runs in the connection's
// default transaction. A form may destroy its Database before its datasets:
// they are closed then and refuse to open again.
class DataSet : public QObject {
    Q_OBJECT
public:
    explicit DataSet(Database& db, QObject* parent = nullptr);
    ~DataSet() override;

    void SetSelectSql(const QString& sql) { m_selectSql = sql; }
    void SetInsertSql(const QString& sql) { m_insertSql = sql; }
    void SetModifySql(const QString& sql) { m_modifySql = sql; }
    void SetDeleteSql(const QString& sql) { m_deleteSql = sql; }
    void SetRefreshSql(const QString& sql) { m_refreshSql = sql; }
    // Fills fieldName from the generator when an inserted row is posted with it NULL.
    void SetGenerator(const QString& fieldName, const QString& generatorName, int increment);

    // Runs the select, fetches every row and moves to the first. No-op when
    // already open. Throws DbError.
    void Open();
    // Drops the rows; a pending edit or insert is cancelled.
    void Close();
    bool Active() const { return m_state != DataSetState::Inactive; }

    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }

    // Moving away from a pending edit or insert posts it when a field was
    // written, else cancels it; a failed post throws and nothing moves.
    void First();
    void Last();
    void Next();
    void Prior();
    // Bof: moved to the first row or tried to go before it; Eof likewise at the end.
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    // 0-based; -1 when empty or inactive.
    int RecNo() const { return m_current; }
    // Clamped to the rows there are.
    void MoveTo(int row);

    // A stored value of any row without moving; NULL and unknown rows read as "".
    QString StringAt(int row, const QString& fieldName) const;

    // Case-insensitive; throws DbError for an unknown name.
    Field& FieldByName(const QString& name);
    // Like FieldByName, but nullptr for an unknown name.
    Field* FindField(const QString& name);
    QList<Field*> Fields();

    // Appends an empty row and makes it current.
    void Insert();
    // Edit state for the current row; on an empty dataset this inserts.
    void Edit();
    // Drops a pending insert's row, or restores the row being edited.
    void Cancel();
    // Stores the pending row through the insert or modify statement, then
    // re-reads it with the refresh statement when one is set. A failure throws
    // DbError and leaves the row pending as it was; only a failing re-read
    // throws with the row already stored.
    void Post();
    // Post() and the connection's CommitRetaining() as one unit: both
    // happen, or the transaction's uncommitted work is rolled back and the
    // dataset is as it was, its row still pending with what was entered.
    // Throws what failed.
    void PostAndCommit();
    // Runs the delete statement for the current row and drops it; a pending
    // insert is cancelled instead.
    void Delete();
    // Delete() and the connection's CommitRetaining() as one unit: when the
    // commit fails, the transaction's uncommitted work is rolled back and the
    // row is back where it was. Throws what failed.
    void DeleteAndCommit();

    DataSetState State() const { return m_state; }

signals:
    // Rows replaced, added or removed, or values of the current row reset
    // (open, close, insert, post, delete, cancel).
    void DataChanged();
    void CurrentChanged();
    void StateChanged();
    // A field of the pending row was written.
    void FieldChanged(ludora::Field* field);

private:
    friend class Field;
    friend class Database;
    using Row = DbStatement::Row;
    struct Record {
        Row values;
        Row original; // as read or last posted, for :OLD_ parameters
    };

    const DbColumn& Column(int index) const { return m_columns[index]; }
    QVariant Value(int index) const;
    void SetValue(int index, const QVariant& value);
    int ColumnIndex(const QString& name) const;

    void RequireActive() const;
    Database& Db() const;
    void RequireEditing() const;
    void CheckBrowseMode();
    void SetCurrent(int row, bool bof, bool eof);
    // Named parameters take the row's values; :OLD_X takes X as read or last posted.
    QVector<Row> Run(DbStatement& statement, const Row& values, const Row& original, int maxRows);
    void SetState(DataSetState state);

    struct Snapshot {
        QVector<Record> rows;
        Row buffer;
        bool modified;
        int current;
        bool bof, eof;
        DataSetState state;
    };
    Snapshot TakeSnapshot() const;
    // Rolls the transaction back and puts the rows, the cursor and the state
    // back as they were.
    void RollBackTo(const Snapshot& before);

    Database* m_db; // cleared when the Database goes first
    QString m_selectSql, m_insertSql, m_modifySql, m_deleteSql, m_refreshSql;
    QString m_generatorField, m_generatorName;
    int m_generatorIncrement = 1;

    QVector<DbColumn> m_columns;
    std::vector<std::unique_ptr<Field>> m_fields;
    QVector<Record> m_rows;
    Row m_buffer; // the pending row in edit or insert state
    bool m_modified = false;
    int m_current = -1;
    int m_rowBeforeInsert = -1;
    bool m_bof = true;
    bool m_eof = true;
    DataSetState m_state = DataSetState::Inactive;
};

} // namespace ludora
