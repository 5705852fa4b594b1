#include "InstanceGuard.h"

#include <QDir>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ludora {

InstanceGuard::~InstanceGuard() {
    Release();
}

QString InstanceGuard::LockFilePath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && QDir(QString::fromLocal8Bit(runtime)).exists())
        return QString::fromLocal8Bit(runtime) + "/" + Name + ".lock";
    // The temp folder is shared by all users: the name carries ours so two
    // users on one machine do not lock each other out.
    return QDir::tempPath() + "/" + Name + "." + QString::number(getuid()) + ".lock";
}

bool InstanceGuard::Acquire() {
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(LockFilePath());
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InstanceGuard::Release() {
    if (m_fd < 0)
        return;
    close(m_fd);
    m_fd = -1;
}

} // namespace ludora
