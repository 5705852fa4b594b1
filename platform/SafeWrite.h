#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <sys/stat.h>
#include <utility>

namespace ludora::platform::safewrite {

// Writing archive members below an extraction folder without ever following
// a link or writing into another's folder, and without a half-written file
// under a member's name. Plain POSIX: nothing here knows the archive library.

// The stored path made safe: the same folders and name, but no root, no
// "." or ".." and no empty parts, so it stays below the extraction folder.
QList<QByteArray> SafeParts(const QByteArray& stored);

// The extraction folder, made when missing (its parents as well). The last
// step is taken without following a link, and the folder must be this
// user's: a link or another's folder swapped in while the program runs
// must not receive files.
UniqueFd OpenOwnFolder(const QByteArray& path);

// Opens (making it when missing) each folder of parts below base, never
// following a link on the way.
UniqueFd OpenFolders(const UniqueFd& base, const QList<QByteArray>& parts);

// A handle on name in dir that keeps its inode taken, when it is still the
// one identity says; invalid otherwise (or when no handle can be had).
UniqueFd PinIfSame(int dir, const QByteArray& name, const struct stat& identity);

// What parts name below the folder base, found without following a link
// from base down (the folders above base are the owner's to lay out).
// False when a step is missing, is a link, or the last part is one.
bool StatBelow(const QByteArray& base, QList<QByteArray> parts, struct stat& found);

// One member written into a hidden file beside its target; only a complete
// member takes the target's name, so a failed write never spoils what was
// there and leaves nothing half-written behind.
class PartFile {
public:
    PartFile() = default;
    // A new part file in dir for the member name (counter numbers the part
    // files of one extraction); invalid when none could be made.
    static PartFile Create(UniqueFd dir, QByteArray name, unsigned& counter);

    bool Valid() const { return m_file.Valid(); }
    // Writes all of data; false when the file takes no more, with done
    // saying how much went.
    bool Write(const char* data, std::uint32_t size, std::uint32_t& done);
    // Gives the member its name when complete, else drops the part file.
    bool Finish(bool complete);

    // The file as written; valid once Finish() succeeded.
    const struct stat& Identity() const { return m_identity; }
    // Holds the written file's inode, so that no file made later can have
    // its number; invalid when none could be had.
    UniqueFd TakePin() { return std::move(m_pin); }

private:
    PartFile(UniqueFd dir, QByteArray name, QByteArray partName, UniqueFd file);

    UniqueFd m_dir;
    QByteArray m_name;
    QByteArray m_partName;
    UniqueFd m_file;
    UniqueFd m_pin;
    struct stat m_identity {};
};

} // namespace ludora::platform::safewrite
