#pragma once

#include <QString>

namespace ludora::platform {

// Deletes path and everything below it. Symbolic links are removed as links,
// never followed, also when path itself is one. Depth is not limited by
// PATH_MAX. True when path is gone afterwards; false when it did not exist
// or something below it could not be removed (the rest is removed anyway).
bool RemoveFolderTree(const QString& path);

// Why the folder at path is not a part of the folder that holds it: it is
// on another file system, or a mount point (a bind mount of the same file
// system too). Empty when it is a part of it, or is no folder.
QString MountedApart(const QString& path);

} // namespace ludora::platform
