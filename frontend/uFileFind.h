#pragma once

#include "platform/FolderListing.h"
#include "widgets/TextList.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace ludora {

// Masks of a stored extension list, in list order, with "*.7z" always last.
// Separators are ";" and any line break; nothing is trimmed, so a blank in
// front of a mask stays part of it and two breaks in a row give an empty mask.
QStringList BuildMaskList(const QString& extensionList);

// Empties target, makes folder the process's current directory (and leaves
// it so), then appends for each mask the names of the matching non-folder
// entries in directory order; a name matching several masks appears once per
// mask. Throws std::runtime_error when folder cannot be entered; target is
// then empty and the current directory unchanged. Nothing else is reported.
// With a cancel flag that another thread sets, the listing stops early by
// throwing ListingCancelled; the current directory is then unchanged.
void ListRomFiles(const QString& folder, const QString& extensionList, QStringList& target,
                  const std::atomic<bool>* cancel = nullptr);

struct ListingCancelled {};

// Wildcard match of one file name: '*' any run, '?' one character, ASCII
// letter case ignored. "*.*" matches every name, dotted or not. An empty mask
// matches nothing.
bool MatchesMask(const QByteArray& name, const QByteArray& mask);

// Sorts as the games list shows its entries: the user's locale, letter case
// ignored; names that compare equal keep their order.
// A set cancel flag stops it with ListingCancelled; names are then unchanged.
void SortGameNames(QStringList& names, const std::atomic<bool>* cancel = nullptr);

// What the games list shows: ListRomFiles, then SortGameNames, in one go and
// into one packed list, without a string per name on the way. Fails and
// stops as ListRomFiles does.
void ListSortedRomFiles(const QString& folder, const QString& extensionList, widgets::TextList& target,
                        const std::atomic<bool>* cancel = nullptr);

// ListSortedRomFiles for another thread: folder is resolved against base
// instead of the current folder, which stays as it is. Returns the folder
// entered; whoever shows the list makes it the current one.
platform::Folder ListSortedRomFilesIn(const platform::Folder& base, const QString& folder,
                                      const QString& extensionList, widgets::TextList& target,
                                      const std::atomic<bool>* cancel = nullptr);

} // namespace ludora
