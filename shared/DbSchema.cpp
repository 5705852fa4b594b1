/*
 * Creates and drops the configuration database through the client library's provider. Creation
 * attaches with a parameter block naming the page size, the credentials, UTF8 for both the
 * connection and the new database's default character set, and dialect 3. It then runs the schema
 * statements in one transaction and commits; an engine failure on the way drops the new database
 * and rethrows. Dropping attaches with only the credentials and the UTF-8 file-name tag, then
 * drops.
 */
#include "shared/DbSchema.h"

#include "shared/Database.h"
#include "shared/FbStatus.h"

#include <QFile>
#include <sys/stat.h>

namespace ludora {

namespace {

// Run in this order, each as its own execute in one transaction. Nothing is inserted, so both
// tables start empty.
const char* const SchemaStatements[] = {
    "CREATE TABLE SYSTEMS (\n"
    "  ID INTEGER NOT NULL PRIMARY KEY,\n"
    "  DISPLAYNAME VARCHAR(50),\n"
    "  ROMEXTENSIONS VARCHAR(50),\n"
    "  COMMANDLINE VARCHAR(255),\n"
    "  WORKINGDIR VARCHAR(255),\n"
    "  ROMFOLDER VARCHAR(255),\n"
    "  CLOSE_USING_WM_CLOSE INTEGER)",
    "CREATE TABLE CONFIG (\n"
    "  WIDTH INTEGER,\n"
    "  HEIGHT INTEGER,\n"
    "  JOY_ENTER INTEGER,\n"
    "  JOY_ESC INTEGER,\n"
    "  JOY_PGUP INTEGER,\n"
    "  JOY_PGDN INTEGER,\n"
    "  JOY_CLOSE INTEGER,\n"
    "  DISABLE_MOUSE_CURSOR INTEGER,\n"
    "  GUI_TITLE_FONT_COLOR INTEGER,\n"
    "  GUI_LIST_FONT_COLOR INTEGER,\n"
    "  GUI_BG_COLOR INTEGER)",
    "CREATE SEQUENCE GEN_SYSTEMS",
};

constexpr int PageSize = 8192;

} // namespace

void CreateConfigDatabase(const QString& name) {
    const QByteArray fileName = QFile::encodeName(name);
    // The engine refuses an existing file too, but not a dangling link, which
    // it would follow. A server checks its own names.
    struct stat st {};
    // lstat looks at a link itself, so a link whose target is missing also counts as existing. A
    // server name passes unless a local file of that very name exists.
    if (lstat(fileName.constData(), &st) == 0)
        throw DbError(QStringLiteral("The file %1 already exists").arg(name).toStdString());

    FbClient& client = FbClient::Instance();
    FbStatus status;
    FbCall([&] {
        FbOwned<Firebird::IXpbBuilder> dpb(
            client.Util()->getXpbBuilder(status.Get(), Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertInt(status.Get(), isc_dpb_page_size, PageSize);
        dpb->insertString(status.Get(), isc_dpb_user_name, Database::UserName().constData());
        dpb->insertString(status.Get(), isc_dpb_password, Database::Password().constData());
        // lc_ctype sets the connection's character set; set_db_charset sets the default for the
        // new database's text columns.
        dpb->insertString(status.Get(), isc_dpb_lc_ctype, "UTF8");
        dpb->insertString(status.Get(), isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(status.Get(), isc_dpb_sql_dialect, 3);
        // A UTF-8 name, as Qt gives file names, whatever the locale.
        dpb->insertTag(status.Get(), isc_dpb_utf8_filename);
        FbRef<Firebird::IAttachment> attachment(client.Provider()->createDatabase(
            status.Get(), fileName.constData(), dpb->getBufferLength(status.Get()), dpb->getBuffer(status.Get())));
        try {
            FbRef<Firebird::ITransaction> transaction(attachment->startTransaction(status.Get(), 0, nullptr));
            // Dialect 3 here matches the one set in the parameter block.
            for (const char* sql : SchemaStatements)
                attachment->execute(status.Get(), transaction.get(), 0, sql, 3, nullptr, nullptr, nullptr, nullptr);
            transaction->commit(status.Get());
            // A successful commit ends the interface itself, as detach does below, so the wrapper
            // gives up its pointer instead of releasing it again.
            transaction.release();
            attachment->detach(status.Get());
            attachment.release();
        } catch (const Firebird::FbException&) {
            // A status of its own keeps a failing drop from writing over the failure that is
            // rethrown.
            FbStatus dropStatus;
            try {
                attachment->dropDatabase(dropStatus.Get());
                attachment.release();
            } catch (const Firebird::FbException&) {
                // The first error is the one worth reporting.
            }
            // Rethrows the original engine exception, whether or not the drop worked.
            throw;
        }
    });
}

void DropConfigDatabase(const QString& name) {
    FbClient& client = FbClient::Instance();
    FbStatus status;
    FbCall([&] {
        FbOwned<Firebird::IXpbBuilder> dpb(
            client.Util()->getXpbBuilder(status.Get(), Firebird::IXpbBuilder::DPB, nullptr, 0));
        dpb->insertString(status.Get(), isc_dpb_user_name, Database::UserName().constData());
        dpb->insertString(status.Get(), isc_dpb_password, Database::Password().constData());
        // The same tag as at creation, so the name is read the same way.
        dpb->insertTag(status.Get(), isc_dpb_utf8_filename);
        FbRef<Firebird::IAttachment> attachment(
            client.Provider()->attachDatabase(status.Get(), QFile::encodeName(name).constData(),
                                              dpb->getBufferLength(status.Get()), dpb->getBuffer(status.Get())));
        // A successful drop releases the interface.
        attachment->dropDatabase(status.Get());
        attachment.release();
    });
}

} // namespace ludora
