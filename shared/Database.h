#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace ludora {

class DataSet;
class Transaction;

// Whether the client hands name to a server rather than the embedded engine:
// a host before the first ":" (no "/" in it but a port) or a protocol prefix.
bool IsServerName(const QString& name);

// The connection to the configuration database: a local file served by the
// embedded engine, or a database on a Firebird server.
class Database {
public:
    Database();
    // Rolls back and detaches when still open: only Close() commits. Never throws.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void SetDatabaseName(const QString& path) { m_name = path; }
    QString DatabaseName() const { return m_name; }

    // Dialect 3, UTF8 connection character set. Throws DbError.
    void Open();
    // Closes every dataset of this connection (pending edits are cancelled),
    // commits the transaction and detaches. Throws DbError.
    void Close();
    bool Connected() const;

    Transaction& DefaultTransaction() { return *m_transaction; }

    // ISC_USER / ISC_PASSWORD when set, else the built-in account.
    static QByteArray UserName();
    static QByteArray Password();

    // The database both programs open: LUDORA_DATABASE when set, handed to the
    // client as it stands (so "host/port:/path/data.fdb" or "host:alias"
    // reaches a server), else data.fdb in exeFolder, which ends with "/".
    static QString ConfigDatabaseName(const QString& exeFolder);

    // For programs that close their connections themselves on SIGTERM and
    // SIGINT: the client then leaves them open when such a signal arrives,
    // instead of cutting them (and losing the commit) before the program
    // gets to close them. Callable at any time.
    static void LeaveTerminationSignalsToProgram();

private:
    friend class DataSet;
    friend class FbHandles;
    // The client's attachment; its type stays inside the layer's sources.
    struct Handles;
    void Register(DataSet* dataSet) { m_dataSets.append(dataSet); }
    void Unregister(DataSet* dataSet) { m_dataSets.removeAll(dataSet); }
    void Orphan(DataSet* dataSet);

    QString m_name;
    std::unique_ptr<Handles> m_handles;
    std::unique_ptr<Transaction> m_transaction;
    QList<DataSet*> m_dataSets;
};

} // namespace ludora
