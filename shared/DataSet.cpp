/*
 * Implements DataSet as an in-memory copy of a select's rows, with a cursor and at most one
 * pending row. Open copies each fetched row twice, as values and as originals. Edit or Insert
 * prepares m_buffer, Field writes land there through SetValue, and Post binds the buffer and
 * originals into the insert or modify statement, stores the row, then optionally re-reads it.
 * Every cursor move calls CheckBrowseMode first, so a pending row is posted or dropped before the
 * cursor moves. The AndCommit variants snapshot the dataset and restore both the transaction and
 * the rows when the commit fails.
 */
#include "shared/DataSet.h"

#include "shared/ConfigStatements.h"
#include "shared/Database.h"
#include "shared/DbError.h"
#include "shared/DbStatement.h"
#include "shared/Transaction.h"

namespace ludora {

namespace {

[[noreturn]] void Fail(const QString& message) {
    throw DbError(message.toStdString());
}

} // namespace

DataSet::DataSet(Database& db, QObject* parent) : QObject(parent), m_db(&db) {
    // Registration lets the Database orphan this dataset if it is destroyed first; Orphan closes
    // the dataset and clears m_db.
    m_db->Register(this);
}

DataSet::~DataSet() {
    // m_db is null after Orphan, and the Database is then already gone, so there is nothing to
    // unregister from.
    if (m_db)
        m_db->Unregister(this);
}

Database& DataSet::Db() const {
    if (!m_db)
        Fail(QStringLiteral("The dataset's database no longer exists"));
    return *m_db;
}

void DataSet::SetGenerator(const QString& fieldName, const QString& generatorName, int increment) {
    m_generatorField = fieldName;
    m_generatorName = generatorName;
    m_generatorIncrement = increment;
}

void DataSet::Open() {
    if (Active())
        return;
    // A whitespace-only select counts as unset.
    if (m_selectSql.trimmed().isEmpty())
        Fail(QStringLiteral("No select statement set"));
    DbStatement statement(Db(), m_selectSql);
    const QVector<Row> rows = statement.Run({});

    // The old and new column names are compared in order. Field objects refer to columns by index,
    // so a rebuild happens only when names or order differ, and any Field pointer held across such
    // a reopen then dangles.
    QStringList oldNames, newNames;
    for (const DbColumn& column : m_columns)
        oldNames << column.name;
    for (const DbColumn& column : statement.Columns())
        newNames << column.name;
    m_columns = statement.Columns();
    // Keep Field objects alive across a reopen so callers may hold them.
    if (oldNames != newNames) {
        m_fields.clear();
        for (int i = 0; i < m_columns.size(); ++i)
            m_fields.push_back(std::make_unique<Field>(*this, i));
    }

    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const Row& row : rows)
        m_rows.append({row, row});
    m_buffer.clear();
    m_modified = false;
    m_current = -2; // forces CurrentChanged
    // With no rows the cursor is -1 with both bof and eof set; otherwise it is row 0 with only bof
    // set.
    SetCurrent(m_rows.isEmpty() ? -1 : 0, true, m_rows.isEmpty());
    SetState(DataSetState::Browse);
    emit DataChanged();
}

void DataSet::Close() {
    if (!Active())
        return;
    // A pending row is cancelled, never posted, before the rows are dropped.
    Cancel();
    m_rows.clear();
    SetCurrent(-1, true, true);
    SetState(DataSetState::Inactive);
    emit DataChanged();
}

void DataSet::RequireActive() const {
    if (!Active())
        Fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void DataSet::RequireEditing() const {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        Fail(QStringLiteral("Dataset not in edit or insert mode"));
}

void DataSet::CheckBrowseMode() {
    RequireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert) {
        // Only SetValue sets m_modified, so an Edit with no field written is cancelled instead of
        // posting an unchanged row.
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void DataSet::SetCurrent(int row, bool bof, bool eof) {
    // The signal fires only when the index changes; callers that need it at the same index set
    // m_current to -2 first.
    const bool moved = row != m_current;
    m_current = row;
    m_bof = bof;
    m_eof = eof;
    if (moved)
        emit CurrentChanged();
}

void DataSet::SetState(DataSetState state) {
    if (state == m_state)
        return;
    m_state = state;
    emit StateChanged();
}

void DataSet::First() {
    CheckBrowseMode();
    SetCurrent(IsEmpty() ? -1 : 0, true, IsEmpty());
}

void DataSet::Last() {
    CheckBrowseMode();
    SetCurrent(IsEmpty() ? -1 : RecordCount() - 1, IsEmpty(), true);
}

void DataSet::Next() {
    CheckBrowseMode();
    if (m_current + 1 < RecordCount())
        SetCurrent(m_current + 1, false, false);
    else
        m_eof = true;
}

void DataSet::Prior() {
    CheckBrowseMode();
    if (m_current > 0)
        SetCurrent(m_current - 1, false, false);
    else
        m_bof = true;
}

void DataSet::MoveTo(int row) {
    CheckBrowseMode();
    if (IsEmpty())
        return;
    // Row 10 on 3 rows goes to 2, and -5 goes to 0. Both bof and eof are cleared even at the ends.
    SetCurrent(qBound(0, row, RecordCount() - 1), false, false);
}

int DataSet::ColumnIndex(const QString& name) const {
    for (int i = 0; i < m_columns.size(); ++i) {
        // Comparison is case-insensitive and the first match wins, so "width" finds WIDTH.
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString DataSet::StringAt(int row, const QString& fieldName) const {
    const int index = ColumnIndex(fieldName);
    if (index < 0)
        Fail(QStringLiteral("Field '%1' not found").arg(fieldName));
    if (row < 0 || row >= RecordCount())
        return {};
    // Reads the stored values, never the pending buffer, even for the current row.
    return DbValueText(m_rows[row].values[index]);
}

Field& DataSet::FieldByName(const QString& name) {
    const int index = ColumnIndex(name);
    if (index < 0 || index >= int(m_fields.size()))
        Fail(QStringLiteral("Field '%1' not found").arg(name));
    return *m_fields[index];
}

Field* DataSet::FindField(const QString& name) {
    const int index = ColumnIndex(name);
    return index >= 0 && index < int(m_fields.size()) ? m_fields[index].get() : nullptr;
}

QList<Field*> DataSet::Fields() {
    QList<Field*> fields;
    for (const auto& field : m_fields)
        fields.append(field.get());
    return fields;
}

QVariant DataSet::Value(int index) const {
    // In Edit or Insert the pending buffer is read instead of the stored row. An index outside the
    // row gives an invalid QVariant.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return m_buffer.value(index);
    if (m_current >= 0 && m_current < RecordCount())
        return m_rows[m_current].values.value(index);
    return {};
}

void DataSet::SetValue(int index, const QVariant& value) {
    RequireEditing();
    // Only the buffer changes here; the stored row changes when Post succeeds.
    m_buffer[index] = value;
    m_modified = true;
    emit FieldChanged(m_fields[index].get());
}

void DataSet::Insert() {
    CheckBrowseMode();
    // Remembered so Cancel can return the cursor near where it was.
    m_rowBeforeInsert = m_current;
    // One invalid QVariant per column. Post treats the generator field as unset while it is still
    // invalid.
    const Row empty(m_columns.size());
    m_rows.append({empty, empty});
    m_buffer = empty;
    m_modified = false;
    SetState(DataSetState::Insert);
    SetCurrent(RecordCount() - 1, false, false);
    emit DataChanged();
}

void DataSet::Edit() {
    RequireActive();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (IsEmpty()) {
        Insert();
        return;
    }
    m_buffer = m_rows[m_current].values;
    m_modified = false;
    SetState(DataSetState::Edit);
}

void DataSet::Cancel() {
    if (m_state == DataSetState::Edit) {
        m_buffer.clear();
        m_modified = false;
        SetState(DataSetState::Browse);
        emit DataChanged();
    } else if (m_state == DataSetState::Insert) {
        // Insert made the appended row current, so removing m_current removes exactly that row.
        m_rows.removeAt(m_current);
        m_buffer.clear();
        m_modified = false;
        SetState(DataSetState::Browse);
        // Inserting from row 1 of 3 makes the cursor 3; Cancel removes that row and returns to 1.
        // The clamp keeps the remembered index inside the remaining rows.
        const int back = IsEmpty() ? -1 : qBound(0, m_rowBeforeInsert, RecordCount() - 1);
        SetCurrent(back, IsEmpty(), IsEmpty());
        emit DataChanged();
    }
}

QVector<DataSet::Row> DataSet::Run(DbStatement& statement, const Row& values, const Row& original, int maxRows) {
    Row params;
    // A parameter first matches a column of the same name and takes the new value. Failing that,
    // OLD_X takes column X from original, so :OLD_ID binds the ID as read or last posted.
    for (const QString& name : statement.ParamNames()) {
        int index = ColumnIndex(name);
        if (index >= 0) {
            params.append(values.value(index));
            continue;
        }
        if (name.startsWith(QLatin1String("OLD_")))
            index = ColumnIndex(name.mid(4));
        if (index < 0)
            Fail(QStringLiteral("Parameter :%1 matches no field").arg(name));
        params.append(original.value(index));
    }
    return statement.Run(params, maxRows);
}

DataSet::Snapshot DataSet::TakeSnapshot() const {
    return {m_rows, m_buffer, m_modified, m_current, m_bof, m_eof, m_state};
}

void DataSet::RollBackTo(const Snapshot& before) {
    // RollbackRetaining discards all uncommitted work of the connection's default transaction, not
    // just this dataset's.
    try {
        Db().DefaultTransaction().RollbackRetaining();
    } catch (...) {
        // The first error is the one to report.
    }
    m_rows = before.rows;
    m_buffer = before.buffer;
    m_modified = before.modified;
    SetCurrent(before.current, before.bof, before.eof);
    SetState(before.state);
    emit DataChanged();
}

void DataSet::PostAndCommit() {
    const Snapshot before = TakeSnapshot();
    try {
        // If Post fails before its statement runs, the state is unchanged and no rollback happens.
        // If it has reached Browse and then the refresh or the commit fails, the state differs and
        // RollBackTo restores the pending row.
        Post();
        Db().DefaultTransaction().CommitRetaining();
    } catch (...) {
        // Posted, then the commit (or the refresh) failed: nothing of it stays.
        if (m_state != before.state)
            RollBackTo(before);
        throw;
    }
}

void DataSet::Post() {
    RequireActive();
    RequireEditing();
    const bool inserting = m_state == DataSetState::Insert;
    const QString& sql = inserting ? m_insertSql : m_modifySql;
    if (sql.trimmed().isEmpty())
        Fail(inserting ? QStringLiteral("No insert statement set") : QStringLiteral("No modify statement set"));

    // Work on a copy so a failure leaves the pending row untouched.
    Row values = m_buffer;
    // The generator fills the field only on insert and only while it is still invalid; a value the
    // caller set is kept.
    if (inserting && !m_generatorField.isEmpty()) {
        const int index = ColumnIndex(m_generatorField);
        if (index < 0)
            Fail(QStringLiteral("Field '%1' not found").arg(m_generatorField));
        if (!values[index].isValid()) {
            DbStatement generator(
                Db(), QString::asprintf(GeneratorSql, m_generatorName.toUtf8().constData(), m_generatorIncrement));
            const QVector<Row> rows = generator.Run({}, 1);
            if (rows.isEmpty() || rows.first().isEmpty())
                Fail(QStringLiteral("Generator %1 returned no value").arg(m_generatorName));
            values[index] = rows.first().first();
        }
    }
    // A new row has no stored original, so every :OLD_ parameter of the insert binds an invalid
    // value.
    const Row original = inserting ? Row(m_columns.size()) : m_rows[m_current].original;
    DbStatement statement(Db(), sql);
    Run(statement, values, original, 0);

    // The posted values become the originals too, so the next modify's :OLD_ parameters match what
    // is now stored.
    m_rows[m_current] = {values, values};
    m_buffer.clear();
    m_modified = false;
    SetState(DataSetState::Browse);
    emit DataChanged();

    if (!m_refreshSql.trimmed().isEmpty()) {
        DbStatement refresh(Db(), m_refreshSql);
        // The refresh binds the posted values for both plain and OLD_ parameters, and at most one
        // row is fetched.
        const QVector<Row> rows = Run(refresh, values, values, 1);
        if (!rows.isEmpty()) {
            Record& record = m_rows[m_current];
            for (int i = 0; i < refresh.Columns().size(); ++i) {
                const int index = ColumnIndex(refresh.Columns()[i].name);
                if (index >= 0)
                    record.values[index] = record.original[index] = rows.first()[i];
            }
            emit DataChanged();
        }
    }
}

void DataSet::Delete() {
    RequireActive();
    if (m_state == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (IsEmpty())
        Fail(QStringLiteral("Cannot delete from an empty dataset"));
    if (m_deleteSql.trimmed().isEmpty())
        Fail(QStringLiteral("No delete statement set"));
    DbStatement statement(Db(), m_deleteSql);
    Run(statement, m_rows[m_current].values, m_rows[m_current].original, 0);

    m_rows.removeAt(m_current);
    m_buffer.clear();
    m_modified = false;
    SetState(DataSetState::Browse);
    // Deleting the last of 3 rows (index 2) moves to 1; deleting row 0 stays at 0, which now holds
    // the next row.
    const int row = IsEmpty() ? -1 : qMin(m_current, RecordCount() - 1);
    m_current = -2; // the row under the cursor changed even when the index did not
    SetCurrent(row, IsEmpty(), IsEmpty());
    emit DataChanged();
}

void DataSet::DeleteAndCommit() {
    const Snapshot before = TakeSnapshot();
    // A failing delete statement changes nothing.
    Delete();
    // Delete only cancelled a pending insert, so nothing reached the server and there is nothing
    // to commit.
    if (before.state == DataSetState::Insert)
        return;
    try {
        Db().DefaultTransaction().CommitRetaining();
    } catch (...) {
        // Left in the transaction, the delete would be committed at close.
        m_current = -2; // the row under the cursor changes even at the same index
        RollBackTo(before);
        throw;
    }
}

} // namespace ludora
