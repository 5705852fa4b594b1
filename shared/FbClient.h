#pragma once

#include "platform/DynamicLibrary.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <firebird/Interface.h>
#include <memory>
#include <vector>

namespace ludora {

// The Firebird client library, loaded at run time. The process-wide instance
// stays loaded until exit: the embedded engine runs threads out of it, and the
// library shuts itself down at exit.
class FbClient {
public:
    // Loader search order; the first is the one named in the failure text.
    static QStringList DefaultLibraryNames() {
        return {QStringLiteral("libfbclient.so.2"), QStringLiteral("libfbclient.so")};
    }

    // Loads on first use; a failed load throws DbError and is retried next time.
    static FbClient& Instance();
    // The loading path on its own, for other library names.
    static std::unique_ptr<FbClient> Load(const QStringList& names);

    ~FbClient();
    FbClient(const FbClient&) = delete;
    FbClient& operator=(const FbClient&) = delete;

    Firebird::IMaster* Master() const { return m_master; }
    Firebird::IUtil* Util() const { return m_util; }
    Firebird::IProvider* Provider() const { return m_provider; }

    // The status vector as the client words it, one line per entry.
    QString FormatStatus(Firebird::IStatus* status) const;
    // The status vector's GDS codes, in order.
    static std::vector<std::intptr_t> GdsCodes(Firebird::IStatus* status);
    // The SQLCODE the client makes of the status; 0 when it cannot say.
    int SqlCode(Firebird::IStatus* status) const;

    // The engine's default lock folder belongs to whoever made it first; when
    // it is not ours to write, point FIREBIRD_LOCK at a private folder. Must run
    // before the library is loaded.
    static void PrepareLockFolder();
    // The client converts file names through the encoding of the process's
    // character types. Without a UTF-8 locale (no LANG at all, or C) that is
    // ASCII, and it refuses every name with a letter outside ASCII: a program
    // in such a folder could not open its own file. Qt takes file names as
    // UTF-8 anyway, so the character types become C.UTF-8's; the other
    // categories and the environment, which started programs inherit, stay.
    // Must run before the library's first call.
    static void PrepareFileNameEncoding();

    // For programs that close their connections themselves on SIGTERM and
    // SIGINT: the library then leaves them open when such a signal arrives,
    // instead of cutting them (and losing the commit) before the program
    // gets to close them. Callable before or after loading.
    static void LeaveTerminationSignalsToProgram();
    // Takes SIGTERM, SIGINT and SIGHUP back for a program that catches them
    // (TerminationSignals), where the library has put its own handlers in
    // their place: on loading, and on attaching. A no-op for other programs.
    static void KeepTerminationSignals();

private:
    FbClient() = default;

    platform::DynamicLibrary m_library;
    Firebird::IMaster* m_master = nullptr;
    Firebird::IUtil* m_util = nullptr;
    Firebird::IProvider* m_provider = nullptr;
    // Optional: a client without it gives every error SQLCODE 0.
    int (*m_sqlCode)(const std::intptr_t* status) = nullptr;
};

} // namespace ludora
