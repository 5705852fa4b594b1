#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace ludora {

class Database;

// One column of a result or one parameter, as the client describes it.
struct DbColumn {
    QString name;
    unsigned type = 0;   // SQL_* without the nullable bit
    int subType = 0;     // of blobs: 1 is text
    unsigned length = 0; // bytes
    int scale = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;

    bool IsString() const;
    bool IsInteger() const;
    // Characters a string column holds; 0 for other types.
    int CharLength() const;
};

// Text of a value as the fields show it: "" for NULL, numbers in decimal,
// dates and times in ISO form.
QString DbValueText(const QVariant& value);
// The one error for text that is no integer where an integer is needed.
[[noreturn]] void ThrowNotAnInteger(const QString& text);

// A statement with named parameters (":NAME", outside quotes and comments),
// run in the connection's default transaction. Values are QVariant: invalid
// for NULL, QString for text, qint64 for integers; columns of other types
// read as double (floating and scaled numbers), QDate, QTime, QDateTime,
// bool, QString (text blobs) or QByteArray (other blobs).
class DbStatement {
public:
    using Row = QVector<QVariant>;

    // Prepares at once; throws DbError.
    DbStatement(Database& db, const QString& sql);
    ~DbStatement();
    DbStatement(const DbStatement&) = delete;
    DbStatement& operator=(const DbStatement&) = delete;

    // Upper case, one entry per marker, in order of appearance.
    const QStringList& ParamNames() const { return m_paramNames; }
    const QVector<DbColumn>& Columns() const { return m_columns; }

    // params[i] binds ParamNames()[i]. Returns the rows of a select, at most
    // maxRows of them when maxRows >= 0. Throws DbError.
    QVector<Row> Run(const Row& params, int maxRows = -1);

    // The SQL with every named parameter replaced by "?".
    static QString ParseParams(const QString& sql, QStringList* names);

private:
    struct Handles;
    Database& m_db;
    std::unique_ptr<Handles> m_handles;
    QStringList m_paramNames;
    QVector<DbColumn> m_inputs;
    QVector<DbColumn> m_columns;
};

} // namespace ludora
