#pragma once

#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace ludora::platform {

// Raised when the 7-Zip library cannot be used at all.
class SevenZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The archive component: 7z archives read through the 7-Zip library (7z.so),
// loaded for as long as the component lives.
class TSevenZip {
public:
    enum ExtractOption {
        ExtractNoPath = 0x1,    // write members under their bare names
        ExtractOverwrite = 0x2, // replace files that are already there
    };
    Q_DECLARE_FLAGS(ExtractOptionSet, ExtractOption)

    // The first existing file of libraryCandidates is the library. Throws
    // SevenZipError when there is none, it does not load or it lacks the
    // entry point (MissingLibraryText), and also when its interfaces are not
    // laid out as ours.
    explicit TSevenZip(const QStringList& libraryCandidates);
    ~TSevenZip();
    TSevenZip(const TSevenZip&) = delete;
    TSevenZip& operator=(const TSevenZip&) = delete;

    // 7z.so in exeFolder (ending with "/"), then where Debian installs it.
    static QStringList LibraryCandidates(const QString& exeFolder);
    static const char* const MissingLibraryText;

    // Made when missing. It must be a folder of this user's own, not a link
    // to one: nothing is written through a link or into another's folder.
    QString ExtrBaseDir;
    ExtractOptionSet ExtractOptions;
    // Asked while an extraction runs; once it says true the extraction stops,
    // the item being written is dropped and Extract() returns false.
    std::function<bool()> ShouldAbort;
    // Told after each piece of an item written: the bytes of the item
    // written so far and its size (0 when the archive does not say).
    std::function<void(quint64 written, quint64 size)> Progress;
    QString SZFileName;

    // Listing fills it with one entry per archive item, in archive order: the
    // path the item is written to below ExtrBaseDir, "/" between folders and
    // after a folder item. For Extract it names items by their index
    // ("0", "1", ...).
    QStringList Files;

    // Opens SZFileName and fills Files. An archive that cannot be opened or
    // read leaves Files empty. Returns whether the archive opened.
    bool List();

    // Writes every item named in Files below ExtrBaseDir (folders created on
    // the way; nothing ever lands outside it); testMode only decodes.
    // Encrypted items fail, as no password is ever given. A file is
    // replaced only once its new content is complete. Returns whether every
    // named item was written.
    bool Extract(bool testMode = false);
    // Whether path (as Files names it after a listing) below ExtrBaseDir
    // still names what the last Extract() wrote there, with no link on the
    // way from ExtrBaseDir down: a folder swapped for a link, or a file put
    // in the written one's place, is not it. A program handed the path by
    // name then gets what was extracted, not what a link points at.
    bool StillWritten(const QString& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSevenZip::ExtractOptionSet)

} // namespace ludora::platform
