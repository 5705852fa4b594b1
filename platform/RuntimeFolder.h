#pragma once

#include <QByteArray>
#include <QString>

namespace ludora::platform {

// Makes path a folder only this user can enter: created (0700) when missing,
// refused when it is a link, not a folder or someone else's. False when it
// cannot be had.
bool MakePrivateFolder(const QByteArray& path);

// Where this user's runtime files (the instance lock, the saved display
// mode) live: $XDG_RUNTIME_DIR when it is a private folder of ours, else a
// private folder in the temp folder named after the user id. Empty when
// neither can be had; never a place another user could have made first.
QString PrivateRuntimeFolder();

} // namespace ludora::platform
