#include "uFileFind.h"

#include "FileNames.h"
#include "UniqueFd.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ludora {

namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    return t;
}
constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

void ThrowIfCancelled(const std::atomic<bool>* cancel) {
    if (cancel && cancel->load(std::memory_order_relaxed))
        throw ListingCancelled{};
}

// Entries between two looks at the cancel flag.
constexpr size_t CancelStride = 4096;

// Bytes of the character at p: a whole UTF-8 sequence, or one stray byte, so
// that '?' stands for one character as the user sees it.
qsizetype CharLength(const unsigned char* p, qsizetype left) {
    const int length = platform::Utf8SequenceLength(p, left);
    return length > 0 ? length : 1;
}

bool GlobMatch(const unsigned char* s, qsizetype n, const unsigned char* p, qsizetype m) {
    qsizetype si = 0, pi = 0;
    qsizetype starP = -1, starS = 0;
    while (si < n) {
        if (pi < m) {
            const unsigned char pc = p[pi];
            if (pc == '*') {
                starP = ++pi;
                starS = si;
                continue;
            }
            if (pc == '?') {
                si += CharLength(s + si, n - si);
                ++pi;
                continue;
            }
            if (kFold[pc] == kFold[s[si]]) {
                ++si;
                ++pi;
                continue;
            }
        }
        if (starP < 0)
            return false;
        starS += CharLength(s + starS, n - starS);
        si = starS;
        pi = starP;
    }
    while (pi < m && p[pi] == '*')
        ++pi;
    return pi == m;
}

// Masks of the common "*.ext" form need no backtracking: only the end of a
// name is compared. Returns the literal tail, or nullopt for other masks.
std::optional<QByteArray> LiteralTail(const QByteArray& pattern) {
    if (pattern.size() < 2 || pattern.at(0) != '*')
        return std::nullopt;
    const QByteArray tail = pattern.mid(1);
    // An ASCII byte always starts a character, as the star's steps need.
    if (tail.contains('*') || tail.contains('?') || static_cast<unsigned char>(tail.at(0)) >= 0x80)
        return std::nullopt;
    return tail;
}

bool EndsWithFolded(const unsigned char* s, qsizetype n, const QByteArray& tail) {
    const qsizetype m = tail.size();
    if (n < m)
        return false;
    const auto* t = reinterpret_cast<const unsigned char*>(tail.constData());
    for (qsizetype i = 0; i < m; ++i)
        if (kFold[s[n - m + i]] != kFold[t[i]])
            return false;
    return true;
}

// The same match over folded code points, for masks with letters beyond
// ASCII, whose case the byte table does not know.
bool GlobMatchFolded(const QList<uint>& s, const QList<uint>& p) {
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '*') {
            starP = ++pi;
            starS = si;
            continue;
        }
        if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
            ++si;
            ++pi;
            continue;
        }
        if (starP < 0)
            return false;
        si = ++starS;
        pi = starP;
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

bool IsAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Second chance for a mask beyond ASCII that the byte match turned down.
bool FoldedMatch(const QByteArray& name, const QByteArray& mask) {
    if (IsAscii(name))
        return false;
    const QString text = QString::fromUtf8(name);
    const QString pattern = QString::fromUtf8(mask);
    // Names that are not valid UTF-8 keep the byte match alone.
    if (text.toUtf8() != name || pattern.toUtf8() != mask)
        return false;
    return GlobMatchFolded(text.toCaseFolded().toUcs4(), pattern.toCaseFolded().toUcs4());
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// One read of a folder: the names of its non-folder entries, in the order the
// folder returns them, packed into one buffer.
struct Listing {
    std::string bytes;                                // names, each followed by NUL
    std::vector<std::pair<uint32_t, uint32_t>> names; // offset, length
    std::vector<QString> decoded;                     // filled on first match
};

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

// An unreadable folder lists nothing: only entering the ROM folder may fail.
Listing ReadFolder(const char* path, const std::atomic<bool>* cancel) {
    Listing out;
    DirHandle dir(opendir(path));
    if (!dir)
        return out;
    const int fd = dirfd(dir.get());
    size_t seen = 0;
    while (const dirent* e = readdir(dir.get())) {
        if (++seen % CancelStride == 0)
            ThrowIfCancelled(cancel);
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (IsFolder(fd, name, e->d_type))
            continue;
        const size_t len = std::strlen(name);
        out.names.emplace_back(static_cast<uint32_t>(out.bytes.size()), static_cast<uint32_t>(len));
        out.bytes.append(name, len + 1);
    }
    out.decoded.resize(out.names.size());
    return out;
}

QString DecodeName(const char* p, qsizetype len) {
    for (qsizetype i = 0; i < len; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return platform::DecodeFileName(QByteArray(p, len));
    return QString::fromLatin1(p, len);
}

struct CachedFolder {
    QByteArray path;
    Listing listing;
};

void ListInCurrentFolder(const QStringList& masks, QStringList& target, const std::atomic<bool>* cancel) {
    // The folder cannot change within one listing, so each folder is read
    // once and every mask runs over the cached names: same result, one scan.
    std::vector<CachedFolder> folders;
    for (const QString& maskText : masks) {
        const QByteArray mask = platform::EncodeFileName(maskText);
        if (mask.isEmpty())
            continue;
        QByteArray where(".");
        QByteArray pattern = mask;
        if (const qsizetype slash = mask.lastIndexOf('/'); slash >= 0) {
            where = slash == 0 ? QByteArray("/") : mask.left(slash);
            pattern = mask.mid(slash + 1);
        }
        if (pattern.isEmpty())
            continue;
        auto it = std::find_if(folders.begin(), folders.end(), [&](const CachedFolder& f) { return f.path == where; });
        if (it == folders.end()) {
            folders.push_back({where, ReadFolder(where.constData(), cancel)});
            it = folders.end() - 1;
        }
        Listing& l = it->listing;
        const bool all = pattern == "*.*" || pattern == "*";
        const bool asciiPattern = IsAscii(pattern);
        const std::optional<QByteArray> tail = LiteralTail(pattern);
        const auto* p = reinterpret_cast<const unsigned char*>(pattern.constData());
        const qsizetype m = pattern.size();
        for (size_t i = 0; i < l.names.size(); ++i) {
            if ((i + 1) % CancelStride == 0)
                ThrowIfCancelled(cancel);
            const auto [offset, len] = l.names[i];
            const char* name = l.bytes.data() + offset;
            const auto* bytes = reinterpret_cast<const unsigned char*>(name);
            const bool match = all || (tail ? EndsWithFolded(bytes, len, *tail) : GlobMatch(bytes, len, p, m)) ||
                               (!asciiPattern && FoldedMatch(QByteArray::fromRawData(name, len), pattern));
            if (!match)
                continue;
            if (l.decoded[i].isNull())
                l.decoded[i] = DecodeName(name, len);
            target.append(l.decoded[i]);
        }
    }
}

} // namespace

QStringList BuildMaskList(const QString& extensionList) {
    // ";" counts as a line feed, so the stored "mask CR ;" is one CR LF break.
    const auto isLineFeed = [](QChar c) { return c == u';' || c == u'\n'; };
    QStringList masks;
    const qsizetype n = extensionList.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = extensionList.at(i);
        if (c != u'\r' && !isLineFeed(c))
            continue;
        masks.append(extensionList.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && isLineFeed(extensionList.at(i + 1)))
            ++i;
        start = i + 1;
    }
    if (start < n)
        masks.append(extensionList.mid(start));
    masks.append(QStringLiteral("*.7z"));
    return masks;
}

bool MatchesMask(const QByteArray& name, const QByteArray& mask) {
    if (mask.isEmpty())
        return false;
    if (mask == "*.*")
        return true;
    return GlobMatch(reinterpret_cast<const unsigned char*>(name.constData()), name.size(),
                     reinterpret_cast<const unsigned char*>(mask.constData()), mask.size()) ||
           (!IsAscii(mask) && FoldedMatch(name, mask));
}

void ListRomFiles(const QString& folder, const QString& extensionList, QStringList& target,
                  const std::atomic<bool>* cancel) {
    const QStringList masks = BuildMaskList(extensionList);
    target.clear();
    ThrowIfCancelled(cancel);
    const QByteArray path = platform::EncodeFileName(folder);
    // A cancelled listing must not leave the process in a folder it never showed.
    const platform::UniqueFd previous(cancel ? open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    if (chdir(path.constData()) != 0) {
        const int error = errno;
        throw std::runtime_error("Cannot enter folder " + path.toStdString() + ": " + std::strerror(error));
    }
    try {
        ListInCurrentFolder(masks, target, cancel);
    } catch (const ListingCancelled&) {
        target.clear();
        if (previous.Valid() && fchdir(previous.Get()) != 0) {
            // Nothing better to go back to; the next listing moves on anyway.
        }
        throw;
    }
}

std::optional<FolderStamp> StampFolder(const QString& folder) {
    struct stat st;
    if (stat(platform::EncodeFileName(folder).constData(), &st) != 0)
        return std::nullopt;
    return FolderStamp{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino), st.st_mtim.tv_sec,
                       st.st_mtim.tv_nsec};
}

namespace {

// Order of names under keys; equal keys keep their order.
template <typename Less> void SortByKeys(QStringList& names, Less less, const std::atomic<bool>* cancel) {
    std::vector<qsizetype> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    size_t compared = 0;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (++compared % CancelStride == 0)
            ThrowIfCancelled(cancel);
        return less(a, b);
    });
    QStringList sorted;
    sorted.reserve(names.size());
    for (qsizetype i : order)
        sorted.append(names.at(i));
    names = std::move(sorted);
}

// The C locale compares the UTF-8 of case-folded text byte by byte. Built
// here in one buffer, as most names are ASCII, instead of an object per name.
void SortCaseFoldedBytes(QStringList& names, const std::atomic<bool>* cancel) {
    std::string bytes;
    std::vector<std::pair<size_t, size_t>> keys; // offset, length
    keys.reserve(names.size());
    for (const QString& s : names) {
        if (keys.size() % CancelStride == 0)
            ThrowIfCancelled(cancel);
        const size_t offset = bytes.size();
        bool ascii = true;
        for (QChar c : s) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                ascii = false;
                break;
            }
            bytes.push_back(static_cast<char>(kFold[u]));
        }
        if (!ascii) {
            bytes.resize(offset);
            bytes.append(s.toCaseFolded().toUtf8().toStdString());
        }
        keys.emplace_back(offset, bytes.size() - offset);
    }
    SortByKeys(
        names,
        [&](qsizetype a, qsizetype b) {
            const std::string_view ka(bytes.data() + keys[a].first, keys[a].second);
            const std::string_view kb(bytes.data() + keys[b].first, keys[b].second);
            return ka < kb;
        },
        cancel);
}

} // namespace

void SortGameNames(QStringList& names, const std::atomic<bool>* cancel) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    if (collator.locale().language() == QLocale::C) {
        SortCaseFoldedBytes(names, cancel);
        return;
    }
    // Keys of case-folded text give the order a case-insensitive compare gives
    // also where a collator's keys would keep the case.
    const bool keysFoldCase = collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("A"))) == 0;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (const QString& s : names) {
        if (keys.size() % CancelStride == 0)
            ThrowIfCancelled(cancel);
        keys.push_back(collator.sortKey(keysFoldCase ? s : s.toCaseFolded()));
    }
    SortByKeys(
        names, [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; }, cancel);
}

} // namespace ludora
