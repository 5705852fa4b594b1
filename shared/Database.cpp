/*
 * Owns one Firebird attachment, its default Transaction and the DataSets registered on it. Open
 * attaches with a user name, password and file name taken from environment variables with built-in
 * fallbacks. Close closes every dataset, commits and detaches. Destruction instead orphans the
 * datasets, rolls back and detaches without committing.
 */
#include "shared/Database.h"

#include "shared/DataSet.h"
#include "shared/FbHandles.h"
#include "shared/FbStatus.h"
#include "shared/Transaction.h"

#include <QFile>
#include <QRegularExpression>

namespace ludora {

struct Database::Handles {
    Firebird::IAttachment* attachment = nullptr;
};

Firebird::IAttachment* FbHandles::Attachment(const Database& db) {
    return db.m_handles->attachment;
}

Database::Database() : m_handles(std::make_unique<Handles>()), m_transaction(std::make_unique<Transaction>(*this)) {}

Database::~Database() {
    // Only Close() commits: an object that dies without it (an exception
    // unwinding, a failed commit) must not make half-done work durable.
    for (DataSet* dataSet : QList<DataSet*>(m_dataSets))
        Orphan(dataSet);
    m_transaction->Rollback();
    m_transaction.reset();
    Firebird::IAttachment*& attachment = m_handles->attachment;
    if (attachment) {
        try {
            FbStatus status;
            attachment->detach(status.Get());
        } catch (...) {
            // Dropping the interface still ends the connection.
            attachment->release();
        }
        attachment = nullptr;
    }
}

bool Database::Connected() const {
    return m_handles->attachment != nullptr;
}

void Database::LeaveTerminationSignalsToProgram() {
    FbClient::LeaveTerminationSignalsToProgram();
}

void Database::Orphan(DataSet* dataSet) {
    dataSet->Close();
    dataSet->m_db = nullptr;
}

QByteArray Database::UserName() {
    const QByteArray user = qgetenv("ISC_USER");
    // An unset or empty ISC_USER falls back to SYSDBA; the password below falls back to a built-in
    // value the same way.
    return user.isEmpty() ? QByteArrayLiteral("SYSDBA") : user;
}

QByteArray Database::Password() {
    const QByteArray password = qgetenv("ISC_PASSWORD");
    return password.isEmpty() ? QByteArrayLiteral("plumtrove") : password;
}

QString Database::ConfigDatabaseName(const QString& exeFolder) {
    const QByteArray name = qgetenv("LUDORA_DATABASE");
    // exeFolder is joined as is, so it must already end with a separator; the variable's bytes are
    // decoded as a local file name.
    return name.isEmpty() ? exeFolder + QStringLiteral("data.fdb") : QFile::decodeName(name);
}

void Database::Open() {
    if (Connected())
        return;
    FbClient& client = FbClient::Instance();
    FbStatus status;
    m_handles->attachment = FbCall([&] {
        FbOwned<Firebird::IXpbBuilder> dpb(
            client.Util()->getXpbBuilder(status.Get(), Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(status.Get(), isc_dpb_user_name, UserName().constData());
        dpb->insertString(status.Get(), isc_dpb_password, Password().constData());
        // The connection uses the UTF8 character set and SQL dialect 3.
        dpb->insertString(status.Get(), isc_dpb_lc_ctype, "UTF8");
        dpb->insertInt(status.Get(), isc_dpb_sql_dialect, 3);
        // The name is UTF-8, as Qt gives file names, whatever the locale.
        dpb->insertTag(status.Get(), isc_dpb_utf8_filename);
        return client.Provider()->attachDatabase(status.Get(), QFile::encodeName(m_name).constData(),
                                                 dpb->getBufferLength(status.Get()), dpb->getBuffer(status.Get()));
    });
    FbClient::KeepTerminationSignals();
}

void Database::Close() {
    if (!Connected())
        return;
    // Closing the datasets cancels any pending edit, so Commit stores only what was already
    // posted.
    for (DataSet* dataSet : QList<DataSet*>(m_dataSets))
        dataSet->Close();
    m_transaction->Commit();
    FbStatus status;
    // A successful detach releases the interface.
    FbCall([&] { m_handles->attachment->detach(status.Get()); });
    m_handles->attachment = nullptr;
}

bool IsServerName(const QString& name) {
    static const QRegularExpression server(QStringLiteral("^(inet[46]?://|[^/:]+(/[^/:]+)?:)"));
    return server.match(name).hasMatch();
}

} // namespace ludora
