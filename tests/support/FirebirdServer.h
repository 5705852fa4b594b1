#pragma once

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace ludora::test {

// A private Firebird server for one test: a root folder of its own in a
// temporary folder (links to the installed engine, its own firebird.conf and
// security database, SYSDBA with the given password), listening on a free
// loopback port. Ended by PID in the destructor; the folder goes with it.
class FirebirdServer {
public:
    explicit FirebirdServer(const QString& sysdbaPassword);
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    bool Running() const { return m_pid > 0; }
    // Why the server did not start.
    QString Error() const { return m_error; }
    int Port() const { return m_port; }
    // A folder for database files, owned by the test's user like the server.
    QString DataFolder() const { return m_root.filePath(QStringLiteral("data")); }
    // The name a client opens file on this server with: "127.0.0.1/port:file".
    QString DatabaseName(const QString& file) const;
    // Ends the server now (a "server down" case); the port stays known.
    void Stop();
    // Ends the server and starts it again on the same port: clients that
    // were connected find their connections gone.
    bool Restart();
    // firebird.conf's DatabaseAccess from the next (re)start on; empty for
    // the engine's default (every database).
    void SetDatabaseAccess(const QString& value) { m_databaseAccess = value; }

private:
    bool MakeRoot(const QString& sysdbaPassword);
    QString SecurityDatabase() const;
    bool WriteConfig(int port) const;
    // On port, or on a free one when it is 0.
    bool Start(int port = 0);

    QTemporaryDir m_root;
    pid_t m_pid = -1;
    int m_port = 0;
    QString m_error;
    QString m_databaseAccess;
};

} // namespace ludora::test
