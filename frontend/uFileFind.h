#pragma once

#include "platform/FolderListing.h"
#include "platform/TextList.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace ludora {

// Masks of a stored extension list, in list order, with "*.7z" always last.
// Separators are ";" and any line break; nothing is trimmed, so a blank in
// front of a mask stays part of it and two breaks in a row give an empty mask.
QStringList BuildMaskList(const QString& extensionList);

struct ListingCancelled {};

// The games list of folder, as the front end shows it. For each mask of
// extensionList (BuildMaskList), the matching non-folder entries, links
// counted as what they point to; a name matching several masks appears once
// per mask. A mask with a folder part looks in that folder. Masks are
// wildcards: '*' any run, '?' one character, letter case ignored (beyond
// ASCII too); "*.*" matches every name, dotted or not; an empty mask matches
// nothing. The names are then sorted in the user's locale, letter case
// ignored; names that compare equal keep the order they were found in: mask
// by mask, each in the folder's order.
//
// folder is resolved against base; the process's current folder stays as it
// is, so another thread may list. Returns the folder entered; whoever shows
// the list makes it the current one. Throws std::runtime_error, with target
// empty, when folder cannot be entered. A cancel flag that another thread
// sets stops it early by throwing ListingCancelled.
platform::Folder ListRomFiles(const platform::Folder& base, const QString& folder, const QString& extensionList,
                              platform::TextList& target, const std::atomic<bool>* cancel = nullptr);

} // namespace ludora
