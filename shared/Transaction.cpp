#include "Transaction.h"

#include "Database.h"
#include "FbStatus.h"

namespace ludora {

Transaction::~Transaction() {
    Rollback();
}

void Transaction::Start() {
    if (m_handle)
        return;
    if (!m_db.Connected())
        throw DbError("The database is not open");
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
                                 static_cast<unsigned char>(m_readOnly ? isc_tpb_read : isc_tpb_write)};
    FbStatus status;
    m_handle = FbCall([&] { return m_db.Attachment()->startTransaction(status.Get(), sizeof tpb, tpb); });
}

Firebird::ITransaction* Transaction::Handle() {
    Start();
    return m_handle;
}

void Transaction::CommitRetaining() {
    if (!m_handle)
        return;
    FbStatus status;
    FbCall([&] { m_handle->commitRetaining(status.Get()); });
}

void Transaction::Commit() {
    if (!m_handle)
        return;
    FbStatus status;
    // A successful commit releases the interface.
    FbCall([&] { m_handle->commit(status.Get()); });
    m_handle = nullptr;
}

void Transaction::Rollback() noexcept {
    if (!m_handle)
        return;
    try {
        FbStatus status;
        m_handle->rollback(status.Get());
    } catch (...) {
        // The connection may be gone already; dropping the handle still ends it.
        m_handle->release();
    }
    m_handle = nullptr;
}

} // namespace ludora
