#pragma once

#include <memory>

namespace ludora {

class Database;

// The connection's one transaction (read committed, record version, no wait).
// It starts by itself with the first statement and is committed only when the
// connection closes; the destructor rolls back whatever was never committed.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Active() const;
    // A read-only transaction lets the engine refuse every write, so a reader
    // sharing a database with others can never commit a change. Takes effect
    // at the next start.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    // No-op when already started. Throws DbError.
    void Start();
    // Makes everything done so far durable and keeps the transaction (and the
    // datasets' view) going. No-op when not started. Throws DbError.
    void CommitRetaining();
    // Undoes everything not yet committed and keeps the transaction going.
    // No-op when not started. Throws DbError.
    void RollbackRetaining();

private:
    friend class Database;
    friend class FbHandles;
    // The client's transaction; its type stays inside the layer's sources.
    struct Handles;
    void Commit();
    void Rollback() noexcept;

    Database& m_db;
    std::unique_ptr<Handles> m_handles;
    bool m_readOnly = false;
};

} // namespace ludora
