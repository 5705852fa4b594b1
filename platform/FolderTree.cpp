#include "platform/FolderTree.h"

#include "platform/FileNames.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ludora::platform {

namespace {

// One directory on the way down. Only the innermost one holds an open
// descriptor, so depth is bounded by neither PATH_MAX nor the fd limit.
struct Level {
    std::string name; // entry name in the parent (the whole path at the top)
    dev_t dev;
    ino_t ino;
    std::set<std::string> failed; // entries that could not be removed
};

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Opens a directory entry of parent without following links. A directory we
// own but may not read or write is opened up first, as deleting read-only
// items is the point.
UniqueFd OpenSubdir(int parent, const char* name, const struct stat& st) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    return UniqueFd(openat(parent, name, flags));
}

// Scans dir once: unlinks every non-directory, returns the first directory
// not yet known to fail, or an empty name when none is left.
std::string ScanLevel(int dirFd, Level& level, bool& anyFailed) {
    const int dupFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) {
        anyFailed = true;
        return {};
    }
    DIR* dir = fdopendir(dupFd);
    if (!dir) {
        close(dupFd);
        anyFailed = true;
        return {};
    }
    rewinddir(dir);
    std::string subdir;
    while (dirent* entry = readdir(dir)) {
        if (IsDotOrDotDot(entry->d_name) || level.failed.count(entry->d_name))
            continue;
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                level.failed.insert(entry->d_name);
                anyFailed = true;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (subdir.empty())
                subdir = entry->d_name;
        } else if (unlinkat(dirFd, entry->d_name, 0) != 0 && errno != ENOENT) {
            level.failed.insert(entry->d_name);
            anyFailed = true;
        }
    }
    closedir(dir);
    return subdir;
}

// The mount an open file lies on; 0 when the kernel does not say. Bind
// mounts of the same file system share st_dev, so st_dev alone cannot tell.
uint64_t MountId(int fd) {
    struct statx stx {};
    if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &stx) != 0 || !(stx.stx_mask & STATX_MNT_ID))
        return 0;
    return stx.stx_mnt_id;
}

bool IsMountRoot(int fd) {
    struct statx stx {};
    return statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, 0, &stx) == 0 &&
           (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

} // namespace

QString MountedApart(const QString& path) {
    QByteArray name = EncodeFileName(path);
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray parentName = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const UniqueFd folder(open(name.constData(), flags));
    const UniqueFd parent(open(parentName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st, parentSt;
    if (!folder.Valid() || !parent.Valid() || fstat(folder.Get(), &st) != 0 || fstat(parent.Get(), &parentSt) != 0)
        return {};
    if (st.st_dev != parentSt.st_dev)
        return QStringLiteral("is on another file system than %1").arg(DecodeFileName(parentName));
    if (IsMountRoot(folder.Get()) || MountId(folder.Get()) != MountId(parent.Get()))
        return QStringLiteral("is a mount point");
    return {};
}

bool RemoveFolderTree(const QString& path) {
    QByteArray top = EncodeFileName(path);
    // "link/" would resolve the link; a bare "/" is never what a caller means.
    while (top.size() > 1 && top.endsWith('/'))
        top.chop(1);
    if (top.isEmpty() || top == "/")
        return false;
    struct stat st;
    if (fstatat(AT_FDCWD, top.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return unlink(top.constData()) == 0;

    std::vector<Level> stack;
    UniqueFd current = OpenSubdir(AT_FDCWD, top.constData(), st);
    if (!current.Valid() || fstat(current.Get(), &st) != 0)
        return false;
    stack.push_back({top.toStdString(), st.st_dev, st.st_ino, {}});
    const dev_t topDev = st.st_dev;
    const uint64_t topMount = MountId(current.Get());
    bool anyFailed = false;

    while (true) {
        Level& level = stack.back();
        const std::string subdir = ScanLevel(current.Get(), level, anyFailed);
        if (!subdir.empty()) {
            struct stat subSt;
            UniqueFd child;
            if (fstatat(current.Get(), subdir.c_str(), &subSt, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(subSt.st_mode))
                child = OpenSubdir(current.Get(), subdir.c_str(), subSt);
            // Another file system mounted below, a bind mount too, is not
            // ours to empty: it stays, and so do the folders above it.
            if (!child.Valid() || fstat(child.Get(), &subSt) != 0 || subSt.st_dev != topDev ||
                MountId(child.Get()) != topMount) {
                level.failed.insert(subdir);
                anyFailed = true;
                continue;
            }
            current = std::move(child);
            stack.push_back({subdir, subSt.st_dev, subSt.st_ino, {}});
            continue;
        }

        // This level is as empty as it will get: climb and remove it.
        const std::string name = level.name;
        const bool clean = level.failed.empty();
        stack.pop_back();
        if (stack.empty()) {
            current.Reset();
            return clean && rmdir(top.constData()) == 0;
        }
        UniqueFd parent(openat(current.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        current.Reset();
        // Someone moved the tree under our feet: stop rather than delete
        // in a place we did not descend into.
        if (!parent.Valid() || fstat(parent.Get(), &st) != 0 || st.st_dev != stack.back().dev ||
            st.st_ino != stack.back().ino)
            return false;
        current = std::move(parent);
        if (!clean || unlinkat(current.Get(), name.c_str(), AT_REMOVEDIR) != 0) {
            stack.back().failed.insert(name);
            anyFailed = true;
        }
    }
}

} // namespace ludora::platform
