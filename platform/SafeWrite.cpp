#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace ludora::platform::safewrite {

namespace {

// The folder holding path (trailing slashes dropped) and path's last name.
std::pair<QByteArray, QByteArray> ParentAndName(const QByteArray& path) {
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf('/');
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : trimmed.left(slash);
    return {parentPath, trimmed.mid(slash + 1)};
}

} // namespace

QList<QByteArray> SafeParts(const QByteArray& stored) {
    QList<QByteArray> parts;
    for (const QByteArray& part : stored.split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            continue;
        parts.append(part);
    }
    if (parts.isEmpty())
        parts.append("_");
    return parts;
}

UniqueFd OpenOwnFolder(const QByteArray& path) {
    const auto [parentPath, name] = ParentAndName(path);
    if (name.isEmpty() || name == "." || name == "..")
        return UniqueFd();
    QDir().mkpath(QFile::decodeName(parentPath));
    UniqueFd parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid())
        return UniqueFd();
    if (::mkdirat(parent.Get(), name.constData(), 0777) != 0 && errno != EEXIST)
        return UniqueFd();
    UniqueFd dir(::openat(parent.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir.Valid() || ::fstat(dir.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return UniqueFd();
    return dir;
}

UniqueFd OpenFolders(const UniqueFd& base, const QList<QByteArray>& parts) {
    UniqueFd dir(::fcntl(base.Get(), F_DUPFD_CLOEXEC, 0));
    for (const QByteArray& part : parts) {
        if (!dir.Valid())
            break;
        if (::mkdirat(dir.Get(), part.constData(), 0777) != 0 && errno != EEXIST)
            return UniqueFd();
        dir = UniqueFd(::openat(dir.Get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir;
}

UniqueFd PinIfSame(int dir, const QByteArray& name, const struct stat& identity) {
    UniqueFd pin(::openat(dir, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!pin.Valid() || ::fstat(pin.Get(), &st) != 0 || st.st_dev != identity.st_dev || st.st_ino != identity.st_ino)
        return UniqueFd();
    return pin;
}

bool StatBelow(const QByteArray& base, QList<QByteArray> parts, struct stat& found) {
    const auto [parentPath, name] = ParentAndName(base);
    UniqueFd parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid())
        return false;
    UniqueFd dir(::openat(parent.Get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QByteArray last = parts.takeLast();
    for (const QByteArray& part : std::as_const(parts)) {
        if (!dir.Valid())
            return false;
        dir = UniqueFd(::openat(dir.Get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return dir.Valid() && ::fstatat(dir.Get(), last.constData(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISLNK(found.st_mode);
}

PartFile::PartFile(UniqueFd dir, QByteArray name, QByteArray partName, UniqueFd file)
    : m_dir(std::move(dir)), m_name(std::move(name)), m_partName(std::move(partName)), m_file(std::move(file)) {}

PartFile PartFile::Create(UniqueFd dir, QByteArray name, unsigned& counter) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray partName = ".7z-part-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(counter++);
        UniqueFd file(
            ::openat(dir.Get(), partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.Valid())
            return PartFile(std::move(dir), std::move(name), std::move(partName), std::move(file));
        if (errno != EEXIST)
            break;
    }
    return PartFile();
}

bool PartFile::Write(const char* data, std::uint32_t size, std::uint32_t& done) {
    done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_file.Get(), data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool PartFile::Finish(bool complete) {
    if (!m_file.Valid())
        return false;
    bool ok = complete;
    if (ok && ::fstat(m_file.Get(), &m_identity) != 0)
        ok = false;
    if (::close(m_file.Release()) != 0)
        ok = false;
    if (ok)
        ok = ::renameat(m_dir.Get(), m_partName.constData(), m_dir.Get(), m_name.constData()) == 0;
    if (!ok)
        ::unlinkat(m_dir.Get(), m_partName.constData(), 0);
    if (ok)
        m_pin = PinIfSame(m_dir.Get(), m_name, m_identity);
    return ok;
}

} // namespace ludora::platform::safewrite
