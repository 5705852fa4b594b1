/*
 * Reads and extracts 7z archives by loading the 7-Zip shared library and driving its COM-style
 * interfaces. The constructor finds the library and checks that its interfaces are laid out as
 * expected. List and Extract each open the archive through Library::OpenArchive, which gives the
 * handler an InFileStream over a read-only descriptor. During Extract the handler calls back into
 * ExtractCallback for each item: GetStream decides where the item goes and, for a file, hands out
 * an OutFileStream over a part file; SetOperationResult then names or drops that file and records
 * its device and inode. Those identities, plus a bounded set of descriptors that pin them, stay in
 * Impl so StillWritten can later check a path against them.
 */
#include "platform/SevenZip.h"

#include "platform/DynamicLibrary.h"
#include "platform/FileNames.h"
#include "platform/SafeWrite.h"
#include "platform/SevenZipAbi.h"
#include "platform/UniqueFd.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ludora::platform {

using namespace sevenzip;
using namespace safewrite;

// The constructor throws this text when no candidate file exists, or when the first one found does
// not open with a CreateObject entry point.
const char* const TSevenZip::MissingLibraryText =
    "Could not load CreateObject function from 7za.dll\r\nPerhaps 7za.dll not found";

namespace {

// Holds one reference to a library interface and releases it on reset or destruction. Declaring
// the move members removes the implicit copies, so a reference is never released twice.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already holds.
    explicit ComPtr(T* p) : m_p(p) {}
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }

    void Reset() {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    // Releases any object already held before handing the slot to a creator function, so the
    // pointer the library writes in does not leak the old one.
    void** Out() {
        Reset();
        return reinterpret_cast<void**>(&m_p);
    }
    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Reference counting for our own objects handed to the library. No virtual
// destructor: the library calls only the interface's slots, and Release
// deletes the final class it knows.
template <typename Derived, typename Interface> class ComObject : public Interface {
public:
    // Gives out the Interface pointer for IUnknown or any id that Derived::Implements accepts. It
    // adds a reference because the caller now owns one.
    HRESULT QueryInterface(const GUID& iid, void** object) override {
        if (!object)
            return E_INVALIDARG;
        if (iid == IID_IUnknown || Derived::Implements(iid)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        // Anything else, a password provider above all, we do not offer.
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override {
        const std::uint32_t left = --m_refs;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }

private:
    // Starts at one, so the reference made by new belongs to whoever wraps it, usually a ComPtr.
    // Release deletes through the Derived pointer once the count reaches zero.
    std::atomic<std::uint32_t> m_refs{1};
};

class InFileStream final : public ComObject<InFileStream, IInStream> {
public:
    explicit InFileStream(UniqueFd fd) : m_fd(std::move(fd)) {}
    static bool Implements(const GUID& iid) { return iid == IID_ISequentialInStream || iid == IID_IInStream; }

    // Retries reads cut short by a signal. End of file comes back as S_OK with *processed 0, and
    // any other read error becomes E_FAIL.
    HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) override {
        if (processed)
            *processed = 0;
        ssize_t n;
        do {
            n = ::read(m_fd.Get(), data, size);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            return E_FAIL;
        if (processed)
            *processed = static_cast<std::uint32_t>(n);
        return S_OK;
    }

    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override {
        // Maps the interface's origin codes onto lseek's: for example, 2 becomes SEEK_END. A
        // negative resulting position is reported as E_INVALIDARG.
        static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (origin > 2)
            return STG_E_INVALIDFUNCTION;
        const off_t at = ::lseek(m_fd.Get(), offset, whence[origin]);
        if (at < 0)
            return E_INVALIDARG;
        if (newPosition)
            *newPosition = static_cast<std::uint64_t>(at);
        return S_OK;
    }

private:
    UniqueFd m_fd;
};

// Only satisfies the interface that opening requires; progress reported while opening is ignored.
class OpenCallback final : public ComObject<OpenCallback, IArchiveOpenCallback> {
public:
    static bool Implements(const GUID& iid) { return iid == IID_IArchiveOpenCallback; }
    HRESULT SetTotal(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
    HRESULT SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return S_OK; }
};

using ProgressFunction = std::function<void(quint64, quint64)>;

// Hands the library's pieces of one item to its part file.
class OutFileStream final : public ComObject<OutFileStream, ISequentialOutStream> {
public:
    // shouldAbort and progress are kept as references, not copies, so they must outlive the
    // stream. Here they are TSevenZip's own members, passed in through ExtractCallback.
    OutFileStream(PartFile part, const std::function<bool()>& shouldAbort, const ProgressFunction& progress,
                  quint64 size)
        : m_part(std::move(part)), m_shouldAbort(shouldAbort), m_progress(progress), m_size(size) {}
    static bool Implements(const GUID& iid) { return iid == IID_ISequentialOutStream; }

    // *processed is zeroed first so a failure reports no bytes taken. m_failed is sticky: after
    // one failed or aborted write, Finish drops the part even when told the item is complete. For
    // example, a 4096-byte write that goes through adds 4096 to m_total and reports (m_total,
    // m_size).
    HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
        if (processed)
            *processed = 0;
        if (!m_part.Valid())
            return E_FAIL;
        // Progress reports come seldom on a large item; every write is a chance to stop.
        if (m_shouldAbort && m_shouldAbort()) {
            m_failed = true;
            return E_ABORT;
        }
        std::uint32_t done = 0;
        const bool written = m_part.Write(static_cast<const char*>(data), size, done);
        if (processed)
            *processed = done;
        if (!written) {
            m_failed = true;
            return E_FAIL;
        }
        m_total += done;
        if (m_progress)
            m_progress(m_total, m_size);
        return S_OK;
    }

    // Gives the item its name when it is complete, else drops it.
    bool Finish(bool complete) { return m_part.Finish(complete && !m_failed); }
    const struct stat& Identity() const { return m_part.Identity(); }
    UniqueFd TakePin() { return m_part.TakePin(); }

private:
    PartFile m_part;
    const std::function<bool()>& m_shouldAbort;
    const ProgressFunction& m_progress;
    quint64 m_size = 0;
    quint64 m_total = 0;
    bool m_failed = false;
};

// The string was allocated by the library, so it is freed with the library's own SysFreeString.
// The variant is then reset to VT_EMPTY so the next GetProperty can reuse it.
void ClearVariant(PROPVARIANT& value, SysFreeStringFunc sysFreeString) {
    if (value.vt == VT_BSTR && value.bstrVal)
        sysFreeString(value.bstrVal);
    value = PROPVARIANT{};
}

// The library's text is wchar_t (UTF-32 here); names that came from bytes
// that were not UTF-8 carry each such byte as U+EF80 + byte, which is how
// the 7z tool stores them and how it writes them back.
QByteArray NameBytes(const wchar_t* text) {
    QByteArray out;
    for (const wchar_t* p = text; *p; ++p) {
        char32_t c = static_cast<char32_t>(*p);
        // Joins a UTF-16 surrogate pair if one appears. For example, D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. Reading p[1] cannot pass the terminator, because a 0
        // fails the low-surrogate test.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        }
        // Restores an escaped raw byte: the range maps onto bytes 0x80 to 0xFF, so U+EFE9 becomes
        // the byte 0xE9.
        if (c >= 0xEF80 && c <= 0xEFFF) {
            out.append(static_cast<char>(c - 0xEF00));
            continue;
        }
        // Lone surrogates and values beyond Unicode become U+FFFD, so the UTF-8 conversion always
        // has a valid code point to encode.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        const char32_t one[] = {c};
        out.append(QString::fromUcs4(one, 1).toUtf8());
    }
    return out;
}

// parts is the path split by SafeParts. isDir and size keep their defaults (false, 0) when the
// archive does not supply them.
struct ItemInfo {
    QList<QByteArray> parts;
    bool isDir = false;
    quint64 size = 0;
};

// The loaded library and what is done directly with it.
struct Library {
    DynamicLibrary library;
    CreateObjectFunc createObject = nullptr;
    // ClearVariant needs this, so it must be set before Item is called; the constructor guarantees
    // that or throws.
    SysFreeStringFunc sysFreeString = nullptr;

    ComPtr<IInArchive> OpenArchive(const QString& fileName) const;
    ItemInfo Item(IInArchive* archive, std::uint32_t index) const;
};

// The handler calls GetStream, PrepareOperation and SetOperationResult for each item in turn.
// m_out holds the current file's stream between the first and the last of these calls.
class ExtractCallback final : public ComObject<ExtractCallback, IArchiveExtractCallback> {
public:
    ExtractCallback(const Library& impl, IInArchive* archive, UniqueFd base, TSevenZip::ExtractOptionSet options,
                    const std::function<bool()>& shouldAbort, const ProgressFunction& progress)
        : m_impl(impl), m_archive(archive), m_base(std::move(base)), m_options(options), m_shouldAbort(shouldAbort),
          m_progress(progress) {}
    // Finishes any stream still held as incomplete, so its part file is dropped.
    ~ExtractCallback() { Finish(false); }
    static bool Implements(const GUID& iid) { return iid == IID_IProgress || iid == IID_IArchiveExtractCallback; }

    HRESULT SetTotal(std::uint64_t) override { return S_OK; }
    // Returning E_ABORT here, once ShouldAbort has said true, tells the handler to stop between
    // progress steps.
    HRESULT SetCompleted(const std::uint64_t*) override { return Aborted() ? E_ABORT : S_OK; }

    // Finish(false) comes first so that a stream left over from an item that never got a result is
    // dropped before the next one starts. Test items are judged by their result alone. Any other
    // ask mode gets no stream and m_itemOk stays false, so that item is not counted.
    HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t askMode) override {
        *stream = nullptr;
        Finish(false);
        m_itemOk = false;
        if (Aborted())
            return E_ABORT;
        if (askMode == kAskTest)
            m_itemOk = true; // decoding alone decides
        if (askMode != kAskExtract)
            return S_OK;
        ItemInfo item = m_impl.Item(m_archive, index);
        // Keeps only the last component: "a/b/c.txt" becomes "c.txt".
        if (m_options.testFlag(TSevenZip::ExtractNoPath))
            item.parts = {item.parts.last()};
        // Opens or creates every folder on the path below base. The final folder's fstat gives the
        // identity recorded for the item, and its descriptor pins it until SetOperationResult.
        if (item.isDir) {
            UniqueFd folder = OpenFolders(m_base, item.parts);
            m_itemOk = folder.Valid() && ::fstat(folder.Get(), &m_folderIdentity) == 0;
            m_folderPin = std::move(folder);
            return S_OK;
        }
        // After takeLast the remaining parts are the folder path. If those folders cannot be
        // opened, no stream is given and the item is not counted.
        const QByteArray name = item.parts.takeLast();
        UniqueFd dir = OpenFolders(m_base, item.parts);
        if (!dir.Valid())
            return S_OK;
        struct stat st;
        // Without ExtractOverwrite, an existing entry is left in place and counted as written;
        // fstatat does not follow links, so a link there counts as the entry. Its stat becomes the
        // recorded identity.
        if (!m_options.testFlag(TSevenZip::ExtractOverwrite) &&
            ::fstatat(dir.Get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            m_itemOk = true; // kept as it is
            m_folderIdentity = st;
            m_folderPin = PinIfSame(dir.Get(), name, st);
            return S_OK;
        }
        // The content goes into a part file in dir. It takes the item's name only through
        // Finish(true); if creation fails, no stream is given and the item fails.
        PartFile part = PartFile::Create(std::move(dir), name, m_partCounter);
        if (part.Valid()) {
            m_out = ComPtr<OutFileStream>(new OutFileStream(std::move(part), m_shouldAbort, m_progress, item.size));
            // m_out keeps its own reference, and this added one is the library's, released when
            // the library is done with the stream.
            m_out->AddRef();
            *stream = m_out.Get();
        }
        return S_OK;
    }

    HRESULT PrepareOperation(std::int32_t) override { return S_OK; }

    // The folder identity and pin are moved out first so they cannot carry over into the next
    // item. With a stream, success means the part file was finished and named, and the identity
    // and pin come from it. Without one, m_itemOk decides (folder, kept file or test) together
    // with the result.
    HRESULT SetOperationResult(std::int32_t result) override {
        struct stat identity = m_folderIdentity;
        UniqueFd pin = std::move(m_folderPin);
        const bool ok = m_out ? Finish(result == kOperationOk, &identity, &pin) : m_itemOk && result == kOperationOk;
        if (ok) {
            ++m_written;
            m_identities.push_back({identity.st_dev, identity.st_ino});
            // The picker asks about one member; a big extraction must not
            // run out of descriptors for its own files.
            if (pin.Valid() && m_pins.size() < MaxPins)
                m_pins.push_back(std::move(pin));
        }
        m_itemOk = false;
        return S_OK;
    }

    // Items asked for that came out whole; items of a solid block that are
    // only decoded on the way (skipped) do not count.
    int Written() const { return m_written; }
    // Device and inode of each item written, in the order written.
    const std::vector<std::pair<dev_t, ino_t>>& Identities() const { return m_identities; }
    // What keeps those inodes taken, for as long as they are asked about.
    std::vector<UniqueFd> TakePins() { return std::move(m_pins); }

    // Drops an item still being written: the library may give up on it
    // without a word, and its part file must not outlive the extraction.
    void Abandon() { Finish(false); }

    // Latches: once ShouldAbort has returned true it is not asked again, and Extract's final check
    // still sees the abort.
    bool Aborted() {
        if (!m_aborted && m_shouldAbort && m_shouldAbort())
            m_aborted = true;
        return m_aborted;
    }

private:
    // Returns false and fills nothing when no stream is held. The identity and pin are copied out
    // before Reset drops this callback's reference.
    bool Finish(bool complete, struct stat* identity = nullptr, UniqueFd* pin = nullptr) {
        if (!m_out)
            return false;
        const bool ok = m_out->Finish(complete);
        if (identity)
            *identity = m_out->Identity();
        if (pin)
            *pin = m_out->TakePin();
        m_out.Reset();
        return ok;
    }

    // Borrowed: Extract owns the Impl and the archive and keeps both alive for the whole callback.
    const Library& m_impl;
    IInArchive* m_archive;
    // The ExtrBaseDir descriptor that Extract opened; left invalid in test mode.
    UniqueFd m_base;
    TSevenZip::ExtractOptionSet m_options;
    const std::function<bool()>& m_shouldAbort;
    const ProgressFunction& m_progress;
    ComPtr<OutFileStream> m_out;
    bool m_aborted = false;
    bool m_itemOk = false;
    struct stat m_folderIdentity {};
    UniqueFd m_folderPin;
    std::vector<std::pair<dev_t, ino_t>> m_identities;
    std::vector<UniqueFd> m_pins;
    static constexpr size_t MaxPins = 64;
    int m_written = 0;
    // Passed to every PartFile::Create during one extraction.
    unsigned m_partCounter = 0;
};

// Returns an empty pointer on any failure: the file does not open, the handler cannot be created,
// or Open rejects the data. The descriptor moves into the InFileStream, and O_CLOEXEC keeps it out
// of child processes.
ComPtr<IInArchive> Library::OpenArchive(const QString& fileName) const {
    ComPtr<IInArchive> archive;
    UniqueFd fd(::open(EncodeFileName(fileName).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return archive;
    if (createObject(&CLSID_Format7z, &IID_IInArchive, archive.Out()) != S_OK || !archive)
        return ComPtr<IInArchive>();
    ComPtr<InFileStream> stream(new InFileStream(std::move(fd)));
    ComPtr<OpenCallback> callback(new OpenCallback);
    // No search for an archive further in: the file itself is the archive.
    if (archive->Open(stream.Get(), nullptr, callback.Get()) != S_OK) {
        archive->Close();
        return ComPtr<IInArchive>();
    }
    return archive;
}

// Each property is read into the same variant, which is cleared after each read so a returned
// string is freed and the next read starts empty. A missing or wrongly typed property keeps the
// ItemInfo default.
ItemInfo Library::Item(IInArchive* archive, std::uint32_t index) const {
    ItemInfo item;
    PROPVARIANT value{};
    QByteArray stored;
    if (archive->GetProperty(index, kpidPath, &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
        stored = NameBytes(value.bstrVal);
    ClearVariant(value, sysFreeString);
    if (archive->GetProperty(index, kpidIsDir, &value) == S_OK && value.vt == VT_BOOL)
        item.isDir = value.boolVal != 0;
    ClearVariant(value, sysFreeString);
    if (archive->GetProperty(index, kpidSize, &value) == S_OK && (value.vt == VT_UI8 || value.vt == VT_UI4))
        item.size = value.vt == VT_UI8 ? value.uhVal : value.ulVal;
    ClearVariant(value, sysFreeString);
    item.parts = SafeParts(stored);
    return item;
}

} // namespace

// Adds the results of the last extraction to Library; Extract clears them before anything else.
struct TSevenZip::Impl : Library {
    // What the last extraction wrote: device and inode of each item, and
    // handles that keep those inodes from being given to a file made since.
    std::vector<std::pair<dev_t, ino_t>> written;
    std::vector<UniqueFd> pins;
};

QStringList TSevenZip::LibraryCandidates(const QString& exeFolder) {
    // Joined without a separator: "/opt/app/" gives "/opt/app/7z.so".
    return {exeFolder + "7z.so", QStringLiteral("/usr/lib/p7zip/7z.so")};
}

// Only the first candidate that is a file is tried; if it fails to load, later candidates are not
// tried. GetModuleProp and SysFreeString must both exist, and the module must report the interface
// type without virtual destructors; otherwise the library is closed before throwing, and
// CreateObject is looked up only after that check.
TSevenZip::TSevenZip(const QStringList& libraryCandidates) : m_impl(std::make_unique<Impl>()) {
    const auto found = std::find_if(libraryCandidates.begin(), libraryCandidates.end(),
                                    [](const QString& path) { return QFileInfo(path).isFile(); });
    if (found == libraryCandidates.end() || !m_impl->library.Open({*found}, {QByteArrayLiteral("CreateObject")}))
        throw SevenZipError(MissingLibraryText);
    auto getModuleProp = reinterpret_cast<GetModulePropFunc>(m_impl->library.FindSymbol("GetModuleProp"));
    m_impl->sysFreeString = reinterpret_cast<SysFreeStringFunc>(m_impl->library.FindSymbol("SysFreeString"));
    PROPVARIANT type{};
    const bool matches = getModuleProp && m_impl->sysFreeString &&
                         getModuleProp(kModulePropInterfaceType, &type) == S_OK && type.vt == VT_UI4 &&
                         type.ulVal == kInterfaceTypeNoVirtualDestructor;
    if (!matches) {
        m_impl->library.Close();
        throw SevenZipError(QStringLiteral("The 7-Zip library %1 is built with interfaces this program does not know")
                                .arg(*found)
                                .toStdString());
    }
    m_impl->createObject = reinterpret_cast<CreateObjectFunc>(m_impl->library.Symbol("CreateObject"));
}

TSevenZip::~TSevenZip() = default;

// Files is cleared first, so a failure leaves it empty. A failed item count still returns true,
// with no entries. For example, parts {"docs","a.txt"} give "docs/a.txt", and a folder {"docs"}
// gives "docs/".
bool TSevenZip::List() {
    Files.clear();
    ComPtr<IInArchive> archive = m_impl->OpenArchive(SZFileName);
    if (!archive)
        return false;
    std::uint32_t count = 0;
    if (archive->GetNumberOfItems(&count) != S_OK)
        count = 0;
    Files.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ItemInfo item = m_impl->Item(archive.Get(), i);
        QString entry = DecodeFileName(item.parts.join('/'));
        if (item.isDir)
            entry += '/';
        Files.append(entry);
    }
    archive->Close();
    return true;
}

// False when the path cannot be stat'ed below ExtrBaseDir. Otherwise its current device and inode
// must match one recorded by the last Extract.
bool TSevenZip::StillWritten(const QString& path) const {
    struct stat st;
    if (!StatBelow(EncodeFileName(ExtrBaseDir), SafeParts(EncodeFileName(path)), st))
        return false;
    const std::pair<dev_t, ino_t> identity{st.st_dev, st.st_ino};
    return std::find(m_impl->written.begin(), m_impl->written.end(), identity) != m_impl->written.end();
}

// Earlier results are cleared first, so after any failure StillWritten is false everywhere. An
// entry that is not an unsigned number fails before the archive is opened. For example, Files
// {"3","1","3"} gives indices {1,3}, and success then needs exactly two items counted.
bool TSevenZip::Extract(bool testMode) {
    m_impl->written.clear();
    m_impl->pins.clear();
    std::vector<std::uint32_t> indices;
    for (const QString& entry : std::as_const(Files)) {
        bool ok = false;
        const uint index = entry.toUInt(&ok);
        if (!ok)
            return false;
        indices.push_back(index);
    }
    // The library wants the indices ascending and once each.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

    ComPtr<IInArchive> archive = m_impl->OpenArchive(SZFileName);
    if (!archive)
        return false;
    std::uint32_t count = 0;
    if (archive->GetNumberOfItems(&count) != S_OK || (!indices.empty() && indices.back() >= count)) {
        archive->Close();
        return false;
    }
    UniqueFd base;
    if (!testMode) {
        base = OpenOwnFolder(EncodeFileName(ExtrBaseDir));
        if (!base.Valid()) {
            archive->Close();
            return false;
        }
    }
    // Passes references to ShouldAbort and Progress, which live in this object for the whole call.
    ComPtr<ExtractCallback> callback(
        new ExtractCallback(*m_impl, archive.Get(), std::move(base), ExtractOptions, ShouldAbort, Progress));
    const HRESULT result =
        archive->Extract(indices.data(), static_cast<std::uint32_t>(indices.size()), testMode ? 1 : 0, callback.Get());
    // Drops any part file the library left unfinished. Identities and pins are taken before the
    // callback's last reference goes. Success needs S_OK, no abort, and one counted item per
    // distinct index.
    callback->Abandon();
    m_impl->written = callback->Identities();
    m_impl->pins = callback->TakePins();
    const bool allWritten =
        result == S_OK && !callback->Aborted() && callback->Written() == static_cast<int>(indices.size());
    archive->Close();
    return allWritten;
}

} // namespace ludora::platform
