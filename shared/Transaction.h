#pragma once

#include <firebird/Interface.h>

namespace ludora {

class Database;

// The connection's one transaction (read committed, record version, no wait).
// It starts by itself with the first statement and is committed only when the
// connection closes; the destructor rolls back whatever was never committed.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Active() const { return m_handle != nullptr; }
    // A read-only transaction lets the engine refuse every write, so a reader
    // sharing a database with others can never commit a change. Takes effect
    // at the next start.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    // No-op when already started. Throws DbError.
    void Start();
    // Starts the transaction when needed; owned by this object.
    Firebird::ITransaction* Handle();
    // Makes everything done so far durable and keeps the transaction (and the
    // datasets' view) going. No-op when not started. Throws DbError.
    void CommitRetaining();

private:
    friend class Database;
    void Commit();
    void Rollback() noexcept;

    Database& m_db;
    Firebird::ITransaction* m_handle = nullptr;
    bool m_readOnly = false;
};

} // namespace ludora
