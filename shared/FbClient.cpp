#include "shared/FbClient.h"

#include "platform/RuntimeFolder.h"
#include "platform/TerminationSignals.h"
#include "shared/DbError.h"

#include <QDir>
#include <atomic>
#include <clocale>
#include <cstring>
#include <ibase.h>
#include <langinfo.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ludora {

namespace {

constexpr const char* DefaultLockFolder = "/tmp/firebird";

std::atomic<bool> g_programHandlesSignals{false};

// Asked before the library shuts down; non-zero refuses.
int ConfirmShutdown(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal && g_programHandlesSignals.load() ? 1 : 0;
}

} // namespace

void FbClient::LeaveTerminationSignalsToProgram() {
    g_programHandlesSignals = true;
}

void FbClient::KeepTerminationSignals() {
    // The library puts handlers of its own in place, which start a shutdown
    // thread on SIGTERM and SIGINT. The program refuses that shutdown, but
    // a signal during the exit still starts the thread beside the library's
    // teardown, where it crashes: a program that takes the signals itself
    // keeps them.
    platform::TerminationSignals::Reclaim();
}

void FbClient::PrepareLockFolder() {
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    // Missing: the engine makes it, and then it is ours.
    if (access(DefaultLockFolder, F_OK) != 0 || access(DefaultLockFolder, W_OK | X_OK) == 0)
        return;
    QList<QByteArray> candidates;
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty())
        candidates << runtimeDir + "/firebird";
    candidates << QFile::encodeName(QDir::tempPath()) + "/firebird-" + QByteArray::number(getuid());
    for (const QByteArray& candidate : candidates) {
        if (platform::MakePrivateFolder(candidate)) {
            qputenv("FIREBIRD_LOCK", candidate);
            return;
        }
    }
}

void FbClient::PrepareFileNameEncoding() {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::unique_ptr<FbClient> FbClient::Load(const QStringList& names) {
    PrepareLockFolder();
    PrepareFileNameEncoding();
    std::unique_ptr<FbClient> client(new FbClient);
    if (!client->m_library.Open(
            names, {QByteArrayLiteral("fb_get_master_interface"), QByteArrayLiteral("fb_shutdown_callback")})) {
        const QString first = names.isEmpty() ? QString() : names.first();
        throw DbError(QStringLiteral("Unable to load the Firebird client library (%1): not found in the path")
                          .arg(first)
                          .toStdString());
    }
    using GetMaster = Firebird::IMaster* (*)();
    auto getMaster = reinterpret_cast<GetMaster>(client->m_library.Symbol("fb_get_master_interface"));
    client->m_master = getMaster();
    if (!client->m_master)
        throw DbError("The Firebird client library gave no master interface");
    using ShutdownCallback = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, const int, void*);
    ISC_STATUS_ARRAY status{};
    reinterpret_cast<ShutdownCallback>(client->m_library.Symbol("fb_shutdown_callback"))(status, ConfirmShutdown,
                                                                                         fb_shut_confirmation, nullptr);
    FbClient::KeepTerminationSignals();
    client->m_sqlCode = reinterpret_cast<decltype(m_sqlCode)>(client->m_library.FindSymbol("isc_sqlcode"));
    client->m_util = client->m_master->getUtilInterface();
    client->m_provider = client->m_master->getDispatcher();
    return client;
}

FbClient::~FbClient() {
    if (m_provider)
        m_provider->release();
}

FbClient& FbClient::Instance() {
    static std::mutex mutex;
    // Never destroyed: the library tears its dispatcher down in its own exit
    // handlers, which run before ours would.
    static FbClient* instance = nullptr;
    std::lock_guard lock(mutex);
    if (!instance)
        instance = Load(DefaultLibraryNames()).release();
    return *instance;
}

std::vector<std::intptr_t> FbClient::GdsCodes(Firebird::IStatus* status) {
    std::vector<std::intptr_t> codes;
    const ISC_STATUS* vector = status->getErrors();
    for (const ISC_STATUS* p = vector; p && *p != isc_arg_end; p += *p == isc_arg_cstring ? 3 : 2) {
        if (p[0] == isc_arg_gds)
            codes.push_back(p[1]);
    }
    return codes;
}

int FbClient::SqlCode(Firebird::IStatus* status) const {
    return m_sqlCode ? m_sqlCode(status->getErrors()) : 0;
}

QString FbClient::FormatStatus(Firebird::IStatus* status) const {
    char buffer[4096];
    buffer[0] = '\0';
    const unsigned length = m_util->formatStatus(buffer, sizeof buffer, status);
    const size_t written = qMin<size_t>(length, strnlen(buffer, sizeof buffer));
    return QString::fromUtf8(buffer, qsizetype(written)).trimmed();
}

} // namespace ludora
