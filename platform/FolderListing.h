#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ludora::platform {

// What a folder's listing depends on: the folder itself and the last change
// to its entries.
struct FolderStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 changedSec = 0;
    qint64 changedNsec = 0;
    bool operator==(const FolderStamp&) const = default;
};
// nullopt when the folder cannot be looked at.
std::optional<FolderStamp> StampFolder(const QString& folder);

// The names of a folder's non-folder entries, in the order the folder
// returns them, packed into one buffer.
struct FolderNames {
    std::string bytes;                                // names, each followed by NUL
    std::vector<std::pair<uint32_t, uint32_t>> names; // offset, length
};

// A folder held open by descriptor. Paths are resolved against it without
// changing the process's current folder, so another thread may list while
// the GUI thread relies on the current folder. Move-only.
class Folder {
public:
    Folder() = default;

    // The process's current folder as it is now; invalid if it cannot be opened.
    static Folder Current();
    // Opens path (relative paths against base) as a folder the process could
    // make its current one. nullopt with error set (the system's message)
    // when it cannot.
    static std::optional<Folder> Enter(const Folder& base, const QByteArray& path, std::string* error = nullptr);

    bool Valid() const { return m_fd.Valid(); }
    // Reads the entries of where (relative to this folder, or absolute):
    // links count as what they point to. A folder that cannot be read lists
    // nothing. Returns false, with out left partly filled, once cancel is set.
    bool ReadNames(const QByteArray& where, FolderNames& out, const std::atomic<bool>* cancel) const;
    // Makes this folder the process's current folder.
    bool MakeCurrent() const;

private:
    explicit Folder(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd; // O_PATH
};

} // namespace ludora::platform
