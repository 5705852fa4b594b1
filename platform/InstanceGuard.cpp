/*
 * Keeps a second instance from running with a per-user exclusive lock on a file in the private
 * runtime folder. Acquire opens or creates that file and takes a non-blocking flock on it; the
 * held descriptor keeps the lock, and Release (also run by the destructor) closes it to drop the
 * lock.
 */
#include "platform/InstanceGuard.h"

#include "platform/RuntimeFolder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ludora::platform {

InstanceGuard::~InstanceGuard() {
    Release();
}

QString InstanceGuard::LockFilePath() {
    const QString folder = PrivateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + "/" + Name + ".lock";
}

bool InstanceGuard::Acquire() {
    if (m_fd >= 0)
        return true;
    const QString lockFile = LockFilePath();
    if (lockFile.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(lockFile);
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for the other holder.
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

} // namespace ludora::platform
