/*
 * Lists the entries of a folder that are not folders, working through descriptors so that a walk
 * stays anchored on a folder handle rather than on path strings. Folder::Current and Folder::Enter
 * yield O_PATH handles, and Enter refuses a folder without the search right. ReadNames opens a
 * subfolder relative to the handle and packs each remaining name into one byte buffer, with an
 * offset and a length per name. MakeCurrent moves the process's working folder to the handle.
 * StampFolder records a path's device, inode and modification time.
 */
#include "platform/FolderListing.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ludora::platform {

namespace {

// Entries between two looks at the cancel flag.
constexpr size_t CancelStride = 4096;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Trusts the type from readdir where it is definite and calls fstatat only for links and unknown
// types.
bool IsFolder(int dirFd, const char* name, unsigned char type) {
    if (type == DT_DIR)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return true; // gone since readdir: leave it out
        if (!S_ISLNK(st.st_mode))
            return S_ISDIR(st.st_mode);
    }
    // A link counts as what it points to; a dangling one is no folder.
    return fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::optional<FolderStamp> StampFolder(const QString& folder) {
    struct stat st;
    if (stat(EncodeFileName(folder).constData(), &st) != 0)
        return std::nullopt;
    // Two stamps differ when the folder was replaced (device or inode) or its entries changed
    // (modification time, to the nanosecond).
    return FolderStamp{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), st.st_mtim.tv_sec,
                       st.st_mtim.tv_nsec};
}

Folder Folder::Current() {
    return Folder(UniqueFd(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)));
}

std::optional<Folder> Folder::Enter(const Folder& base, const QByteArray& path, std::string* error) {
    // An empty path names no folder, as chdir("") says.
    UniqueFd fd(path.isEmpty() ? (errno = ENOENT, -1)
                               : openat(base.Valid() ? base.m_fd.Get() : AT_FDCWD, path.constData(),
                                        O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Entering needs the search right on the folder itself, as chdir checks.
    if (fd.Valid() && faccessat(fd.Get(), ".", X_OK, AT_EACCESS) != 0)
        fd.Reset();
    if (!fd.Valid()) {
        if (error)
            *error = std::strerror(errno);
        return std::nullopt;
    }
    return Folder(std::move(fd));
}

bool Folder::ReadNames(const QByteArray& where, FolderNames& out, const std::atomic<bool>* cancel) const {
    out.bytes.clear();
    out.names.clear();
    // A folder that cannot be opened or read gives an empty list and true; only cancellation
    // returns false.
    const int fd = openat(m_fd.Get(), where.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    DirHandle dir(fdopendir(fd));
    if (!dir) {
        // fdopendir failed, so the descriptor is still ours to close.
        close(fd);
        return true;
    }
    size_t seen = 0;
    while (const dirent* e = readdir(dir.get())) {
        // The flag is checked at every 4096th entry, e.g. the 4096th and the 8192nd, to keep the
        // atomic load off most iterations; a cancelled listing returns false with out partly
        // filled.
        if (++seen % CancelStride == 0 && cancel && cancel->load(std::memory_order_relaxed))
            return false;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (IsFolder(fd, name, e->d_type))
            continue;
        const size_t len = std::strlen(name);
        // Each name's offset is where its bytes start in out.bytes; offsets and lengths are
        // 32-bit.
        out.names.emplace_back(static_cast<uint32_t>(out.bytes.size()), static_cast<uint32_t>(len));
        // len + 1 copies the terminating NUL too, so each name also works as a C string at its
        // offset.
        out.bytes.append(name, len + 1);
    }
    return true;
}

bool Folder::MakeCurrent() const {
    return m_fd.Valid() && fchdir(m_fd.Get()) == 0;
}

} // namespace ludora::platform
