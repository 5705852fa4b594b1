/*
 * Holds the connection's one client transaction in a private Handles struct, so the client's type
 * stays out of the header. Start creates it on demand from the Database's attachment, and
 * FbHandles::Transaction calls Start on behalf of statements. Commit and Rollback set the handle
 * to null, and Active tests exactly that.
 */
#include "shared/Transaction.h"

#include "shared/Database.h"
#include "shared/FbHandles.h"
#include "shared/FbStatus.h"

namespace ludora {

struct Transaction::Handles {
    Firebird::ITransaction* transaction = nullptr;
};

Firebird::ITransaction* FbHandles::Transaction(ludora::Transaction& transaction) {
    transaction.Start();
    return transaction.m_handles->transaction;
}

Transaction::Transaction(Database& db) : m_db(db), m_handles(std::make_unique<Handles>()) {}

Transaction::~Transaction() {
    Rollback();
}

bool Transaction::Active() const {
    return m_handles->transaction != nullptr;
}

void Transaction::Start() {
    if (Active())
        return;
    if (!m_db.Connected())
        throw DbError("The database is not open");
    // The read or write flag is taken from m_readOnly here, which is why SetReadOnly only takes
    // effect at the next start.
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                                 static_cast<unsigned char>(m_readOnly ? isc_tpb_read : isc_tpb_write)};
    FbStatus status;
    m_handles->transaction =
        FbCall([&] { return FbHandles::Attachment(m_db)->startTransaction(status.Get(), sizeof tpb, tpb); });
}

void Transaction::CommitRetaining() {
    if (!Active())
        return;
    FbStatus status;
    FbCall([&] { m_handles->transaction->commitRetaining(status.Get()); });
}

void Transaction::RollbackRetaining() {
    if (!Active())
        return;
    FbStatus status;
    FbCall([&] { m_handles->transaction->rollbackRetaining(status.Get()); });
}

void Transaction::Commit() {
    if (!Active())
        return;
    FbStatus status;
    // A successful commit releases the interface.
    FbCall([&] { m_handles->transaction->commit(status.Get()); });
    // Not reached when commit throws: the handle stays, and a later Rollback (the destructor's, at
    // the latest) still ends it.
    m_handles->transaction = nullptr;
}

void Transaction::Rollback() noexcept {
    Firebird::ITransaction*& handle = m_handles->transaction;
    if (!handle)
        return;
    // FbStatus itself may throw while it is being made. Either way the handle ends up null, so
    // calling Rollback a second time does nothing.
    try {
        FbStatus status;
        handle->rollback(status.Get());
    } catch (...) {
        // The connection may be gone already; dropping the handle still ends it.
        handle->release();
    }
    handle = nullptr;
}

} // namespace ludora
