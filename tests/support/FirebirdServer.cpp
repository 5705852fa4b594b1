/*
 * Builds a private Firebird root in a temporary folder and runs the server from it as a child
 * process. MakeRoot links the installed engine's shared pieces, makes the lock and data folders,
 * and creates the security database with SYSDBA through isql running the embedded engine. Start
 * writes firebird.conf with the chosen port, then forks and execs the server with FIREBIRD and
 * FIREBIRD_LOCK pointing into the root, and polls until the port accepts. Stop and Restart act on
 * the remembered PID, and m_error keeps the reason for the last failure.
 */
#include "tests/support/FirebirdServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ludora::test {

namespace {

const QString EngineRoot = QStringLiteral(LUDORA_FIREBIRD_ROOT);
const QString ServerProgram = QStringLiteral(LUDORA_FIREBIRD_SERVER);
const QString IsqlProgram = QStringLiteral(LUDORA_ISQL);

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// A port nobody listens on right now; the kernel picks it.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // Port 0 lets the kernel choose. The socket is closed right away, so the port is only free at
    // this moment, and 0 comes back when socket, bind or getsockname fails.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address = Loopback(port);
    // A completed connect on loopback is taken as the server listening.
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool WriteText(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// Firebird's SQL string literal.
QString Quoted(const QString& text) {
    // Doubles each single quote and wraps the text, so O'Brien becomes 'O''Brien'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

} // namespace

FirebirdServer::FirebirdServer(const QString& sysdbaPassword) {
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // Without a usable root the server is never tried, and m_error holds the reason.
    if (!MakeRoot(sysdbaPassword))
        return;
    // The port is free when picked but may be taken before the server binds it.
    for (int attempt = 0; attempt < 3 && !Running(); ++attempt)
        Start();
}

FirebirdServer::~FirebirdServer() {
    Stop();
}

QString FirebirdServer::DatabaseName(const QString& file) const {
    return QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(file);
}

bool FirebirdServer::MakeRoot(const QString& sysdbaPassword) {
    const QDir root(m_root.path());
    // Each of these must link; construction stops at the first one that does not.
    for (const char* entry : {"UDF", "intl", "lib", "plugins", "firebird.msg", "plugins.conf"}) {
        if (!QFile::link(EngineRoot + u'/' + QLatin1String(entry), root.filePath(QLatin1String(entry)))) {
            m_error = QStringLiteral("cannot link %1 from %2").arg(QLatin1String(entry), EngineRoot);
            return false;
        }
    }
    // The config written with port 0 is what the embedded engine reads while isql runs; Start
    // rewrites it later with the real port.
    if (!root.mkpath(QStringLiteral("lock")) || !root.mkpath(QStringLiteral("data")) || !WriteConfig(0)) {
        m_error = QStringLiteral("cannot fill %1").arg(root.path());
        return false;
    }

    // Any database serves as a security database; SYSDBA is set in it through
    // the embedded engine, which reads this root's firebird.conf.
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root.filePath(QStringLiteral("lock")));
    // Credentials from the caller's environment are dropped, so isql works only with what the
    // script gives.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    isql.setProcessEnvironment(env);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(IsqlProgram, {QStringLiteral("-q")});
    isql.write(QStringLiteral("create database %1 user 'SYSDBA';\n"
                              "create or alter user SYSDBA password %2 using plugin Srp;\n"
                              "commit;\n")
                   .arg(Quoted(SecurityDatabase()), Quoted(sysdbaPassword))
                   .toUtf8());
    isql.closeWriteChannel();
    // Failure covers a timeout after 30 s, a crash or a non-zero exit. An isql that is still
    // running is killed and waited on for up to 5 s, and its merged output goes into m_error.
    if (!isql.waitForFinished(30000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
        m_error = QStringLiteral("isql could not make the security database: ") + QString::fromUtf8(isql.readAll());
        if (isql.state() != QProcess::NotRunning) {
            isql.kill();
            isql.waitForFinished(5000);
        }
        return false;
    }
    return true;
}

QString FirebirdServer::SecurityDatabase() const {
    return m_root.filePath(QStringLiteral("security.fdb"));
}

// The security database must be named here: left to its default, the engine
// would use (and change) the machine's own.
bool FirebirdServer::WriteConfig(int port) const {
    QString config = QStringLiteral("RemoteServicePort = %1\n"
                                    "RemoteBindAddress = 127.0.0.1\n"
                                    "ServerMode = Super\n"
                                    "AuthServer = Srp\n"
                                    "UserManager = Srp\n"
                                    "SecurityDatabase = %2\n")
                         .arg(port)
                         .arg(SecurityDatabase());
    // An empty value leaves DatabaseAccess out, so the engine's default applies. The setting only
    // takes effect when Start rewrites the file.
    if (!m_databaseAccess.isEmpty())
        config += QStringLiteral("DatabaseAccess = %1\n").arg(m_databaseAccess);
    return WriteText(m_root.filePath(QStringLiteral("firebird.conf")), config);
}

bool FirebirdServer::Restart() {
    Stop();
    // Start gets the remembered port, so no new port is picked. If m_port is still 0, it picks
    // one.
    return Start(m_port);
}

bool FirebirdServer::Start(int port) {
    // An explicit port is kept as given. For 0, FreePort supplies one, and a failure there stops
    // here with m_error set.
    m_port = port != 0 ? port : FreePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    if (!WriteConfig(m_port)) {
        m_error = QStringLiteral("cannot write firebird.conf");
        return false;
    }
    const QDir root(m_root.path());
    // Every string the child needs is encoded before the fork, so the child only calls setenv,
    // open, dup2 and execl.
    const QByteArray program = QFile::encodeName(ServerProgram);
    const QByteArray rootEnv = QFile::encodeName(root.path());
    const QByteArray lockEnv = QFile::encodeName(root.filePath(QStringLiteral("lock")));
    const QByteArray log = QFile::encodeName(root.filePath(QStringLiteral("server.log")));
    const pid_t pid = fork();
    if (pid == 0) {
        // A test that crashes must not leave its server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("FIREBIRD", rootEnv.constData(), 1);
        setenv("FIREBIRD_LOCK", lockEnv.constData(), 1);
        // The server's standard output and error go to server.log in the root, appended across
        // restarts; its standard input reads /dev/null.
        const int out = open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        execl(program.constData(), program.constData(), static_cast<char*>(nullptr));
        // 127 is the exit status when execl fails. The parent sees this as the server ending at
        // once.
        _exit(127);
    }
    if (pid < 0) {
        m_error = QStringLiteral("fork failed");
        return false;
    }
    m_pid = pid;
    // Polls every 50 ms for up to 15 s, which is 300 checks. A listening port means success, while
    // a reaped child means the server exited, and its log becomes the error.
    for (int waited = 0; waited < 15000; waited += 50) {
        if (Accepts(m_port))
            return true;
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            QFile logFile(QFile::decodeName(log));
            logFile.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("the server ended at once: ") + QString::fromUtf8(logFile.readAll());
            return false;
        }
        usleep(50000);
    }
    // On timeout the child is stopped as well, so a server that never listened does not stay
    // running.
    m_error = QStringLiteral("the server did not listen on port %1").arg(m_port);
    Stop();
    return false;
}

void FirebirdServer::Stop() {
    if (m_pid <= 0)
        return;
    // Sends SIGTERM first, then makes up to 100 checks 50 ms apart (5 s) before SIGKILL and a
    // blocking wait. m_pid is reset either way, so a second Stop does nothing.
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        usleep(50000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace ludora::test
