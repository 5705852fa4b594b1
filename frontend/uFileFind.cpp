#include "frontend/uFileFind.h"

#include "platform/FileNames.h"
#include "platform/FolderListing.h"
#include "shared/ConfigStore.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

bool IsAsciiBytes(std::string_view bytes) {
    // Eight bytes at a time: names are checked twice per listing.
    const char* p = bytes.data();
    size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; n > 0; ++p, --n) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

bool IsAscii(const QByteArray& bytes) {
    return IsAsciiBytes({bytes.constData(), static_cast<size_t>(bytes.size())});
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

QString DecodeName(std::string_view bytes) {
    return IsAsciiBytes(bytes)
               ? QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()))
               : platform::DecodeFileName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The C locale's key of a name: the UTF-8 of its case-folded text.
void FoldedKeyOf(QStringView text, std::string& key) {
    key.clear();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            key = text.toString().toCaseFolded().toUtf8().toStdString();
            return;
        }
        key.push_back(static_cast<char>(kFold[u]));
    }
}

// What one listing reads and finds. Kept per thread from one listing to the
// next, so a big folder's buffers are reused rather than faulted in afresh.
struct Scratch {
    std::vector<std::pair<QByteArray, platform::FolderNames>> folders; // the first `used` are this listing's
    size_t used = 0;
    std::vector<std::pair<uint32_t, uint32_t>> hits; // folder, name; mask by mask
};

Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// The names of the hits, as the sort sees them.
class HitNames {
public:
    explicit HitNames(const Scratch& s) : m_s(s) {}
    size_t size() const { return m_s.hits.size(); }
    std::string_view Bytes(size_t i) const {
        const auto [folder, name] = m_s.hits[i];
        const platform::FolderNames& l = m_s.folders[folder].second;
        return {l.bytes.data() + l.names[name].first, l.names[name].second};
    }
    void FoldedKey(size_t i, std::string& key) const {
        const std::string_view bytes = Bytes(i);
        if (!IsAsciiBytes(bytes))
            return FoldedKeyOf(Text(i), key);
        key.resize(bytes.size());
        for (size_t k = 0; k < bytes.size(); ++k)
            key[k] = static_cast<char>(kFold[static_cast<unsigned char>(bytes[k])]);
    }
    QString Text(size_t i) const { return DecodeName(Bytes(i)); }
    // Text(i) without a string of its own where the name is plain ASCII.
    void AppendText(size_t i, platform::TextList& target) const {
        const std::string_view bytes = Bytes(i);
        if (IsAsciiBytes(bytes))
            target.AppendAscii(bytes.data(), static_cast<qsizetype>(bytes.size()));
        else
            target.Append(Text(i));
    }

private:
    const Scratch& m_s;
};

// Fills scratch's folders and hits: for each mask, the matching names in
// folder order, masks with a folder part resolved against base. The folder
// cannot change within one listing, so each folder is read once and every
// mask runs over the names read.
void FindInFolder(const platform::Folder& base, const QStringList& masks, Scratch& s, const std::atomic<bool>* cancel) {
    s.used = 0;
    s.hits.clear();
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
        size_t folder = 0;
        while (folder < s.used && s.folders[folder].first != where)
            ++folder;
        if (folder == s.used) {
            if (s.used == s.folders.size())
                s.folders.emplace_back();
            s.folders[folder].first = where;
            if (!base.ReadNames(where, s.folders[folder].second, cancel))
                throw ListingCancelled{};
            ++s.used;
        }
        const platform::FolderNames& l = s.folders[folder].second;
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
            if (match)
                s.hits.emplace_back(static_cast<uint32_t>(folder), static_cast<uint32_t>(i));
        }
    }
}

// The folder a listing reads, resolved against base as entering it would be.
platform::Folder EnterFolder(const platform::Folder& base, const QString& folder, const std::atomic<bool>* cancel) {
    ThrowIfCancelled(cancel);
    const QByteArray path = platform::EncodeFileName(folder);
    std::string error;
    std::optional<platform::Folder> entered = platform::Folder::Enter(base, path, &error);
    if (!entered)
        throw std::runtime_error("Cannot enter folder " + path.toStdString() + ": " + error);
    return std::move(*entered);
}

// The C locale compares the UTF-8 of case-folded text byte by byte. The keys
// live in one buffer; most compares end on their first sixteen bytes, held
// in the entry itself.
struct FoldedKey {
    quint64 head[2]; // first sixteen bytes, big-endian, zero-padded
    quint32 offset;  // of the bytes after those sixteen
    quint32 length;
    quint32 row;
};
constexpr size_t HeadBytes = sizeof(FoldedKey::head);

std::vector<quint32> CaseFoldedOrder(const HitNames& names, const std::atomic<bool>* cancel) {
    std::string rest;
    std::vector<FoldedKey> keys;
    keys.reserve(names.size());
    std::string key;
    for (size_t row = 0; row < names.size(); ++row) {
        if (row % CancelStride == 0)
            ThrowIfCancelled(cancel);
        names.FoldedKey(row, key);
        FoldedKey k{{0, 0}, static_cast<quint32>(rest.size()), 0, static_cast<quint32>(row)};
        for (size_t i = 0; i < HeadBytes; ++i)
            k.head[i / 8] = k.head[i / 8] << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
        // No key holds a zero byte, so the padding sorts a key before its extensions.
        k.length = static_cast<quint32>(key.size() > HeadBytes ? key.size() - HeadBytes : 0);
        rest.append(key, key.size() - k.length, k.length);
        keys.push_back(k);
    }
    size_t compared = 0;
    std::sort(keys.begin(), keys.end(), [&](const FoldedKey& a, const FoldedKey& b) {
        if (++compared % CancelStride == 0)
            ThrowIfCancelled(cancel);
        if (a.head[0] != b.head[0])
            return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1])
            return a.head[1] < b.head[1];
        const std::string_view ra(rest.data() + a.offset, a.length);
        const std::string_view rb(rest.data() + b.offset, b.length);
        if (const int c = ra.compare(rb))
            return c < 0;
        // Equal keys keep their order.
        return a.row < b.row;
    });
    std::vector<quint32> order;
    order.reserve(keys.size());
    for (const FoldedKey& k : keys)
        order.push_back(k.row);
    return order;
}

std::vector<quint32> CollatedOrder(const HitNames& names, const std::atomic<bool>* cancel) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Keys of case-folded text give the order a case-insensitive compare gives
    // also where a collator's keys would keep the case.
    const bool keysFoldCase = collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("A"))) == 0;
    std::vector<QCollatorSortKey> keys;
    keys.reserve(names.size());
    for (size_t row = 0; row < names.size(); ++row) {
        if (row % CancelStride == 0)
            ThrowIfCancelled(cancel);
        const QString name = names.Text(row);
        keys.push_back(collator.sortKey(keysFoldCase ? name : name.toCaseFolded()));
    }
    std::vector<quint32> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    size_t compared = 0;
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        if (++compared % CancelStride == 0)
            ThrowIfCancelled(cancel);
        return keys[a].compare(keys[b]) < 0;
    });
    return order;
}

// Positions of names in the games list's order.
std::vector<quint32> SortedOrder(const HitNames& names, const std::atomic<bool>* cancel) {
    return QLocale().language() == QLocale::C ? CaseFoldedOrder(names, cancel) : CollatedOrder(names, cancel);
}

} // namespace

QStringList BuildMaskList(const QString& extensionList) {
    QStringList masks = SplitExtensionList(extensionList);
    masks.append(QStringLiteral("*.7z"));
    return masks;
}

platform::Folder ListRomFiles(const platform::Folder& base, const QString& folder, const QString& extensionList,
                              platform::TextList& target, const std::atomic<bool>* cancel) {
    const QStringList masks = BuildMaskList(extensionList);
    target = {};
    Scratch& s = ThreadScratch();
    platform::Folder entered = EnterFolder(base, folder, cancel);
    FindInFolder(entered, masks, s, cancel);
    const std::vector<quint32> order = SortedOrder(HitNames(s), cancel);
    const HitNames names(s);
    qsizetype chars = 0;
    for (size_t i = 0; i < names.size(); ++i)
        chars += static_cast<qsizetype>(names.Bytes(i).size());
    // Never more characters than bytes: a byte that is no text becomes one.
    target.Reserve(static_cast<qsizetype>(order.size()), chars);
    for (quint32 row : order)
        names.AppendText(row, target);
    return entered;
}

} // namespace ludora
