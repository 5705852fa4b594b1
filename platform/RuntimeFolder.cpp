#include "platform/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ludora::platform {

namespace {

bool OwnedAndPrivate(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

bool MakePrivateFolder(const QByteArray& path) {
    if (path.isEmpty())
        return false;
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(path.constData(), 0700) != 0)
        return false;
    return access(path.constData(), W_OK | X_OK) == 0;
}

QString PrivateRuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // The session's folder is taken as it is set up, never changed.
    if (!runtime.isEmpty() && stat(runtime.constData(), &st) == 0 && OwnedAndPrivate(st) &&
        access(runtime.constData(), W_OK | X_OK) == 0)
        return QFile::decodeName(runtime);
    const QByteArray fallback = QFile::encodeName(QDir::tempPath()) + "/ludora-" + QByteArray::number(getuid());
    return MakePrivateFolder(fallback) ? QFile::decodeName(fallback) : QString();
}

} // namespace ludora::platform
