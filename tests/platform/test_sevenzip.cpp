#include "platform/FileNames.h"
#include "platform/FolderTree.h"
#include "platform/SevenZip.h"

#include "tests/support/ArchiveFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ludora::platform;
using namespace ludora::test;

namespace {

// The build supplies both paths; the library test below expects loading either file to throw
// SevenZipError.
const QString FakeNoEntryPoint = QStringLiteral(LUDORA_FAKE7Z_NOENTRY);
const QString FakeVirtualDestructor = QStringLiteral(LUDORA_FAKE7Z_VIRTDTOR);

// Item paths in archive order as the 7z tool lists them.
QStringList ToolListing(const QString& archive) {
    // Runs a technical listing (-slt). Path lines only count after the dashed separator, so the
    // block above it, which describes the archive itself, is skipped. If the tool fails or the 60
    // second wait runs out, the output may be empty and so is the list.
    QProcess p;
    p.start("7z", {"l", "-slt", "-bd", archive});
    p.waitForFinished(60000);
    QStringList paths;
    bool items = false;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        if (line.startsWith("----------"))
            items = true;
        // mid(7) drops the seven characters of "Path = ". DecodeFileName keeps names that are not
        // UTF-8 comparable with what the component reports.
        if (items && line.startsWith("Path = "))
            paths << DecodeFileName(line.mid(7));
    }
    return paths;
}

// Every test gets its own QTemporaryDir. m_root and m_src end in "/", while m_base (exe/Temp) has
// no trailing slash and is the folder the component extracts into.
class SevenZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path() + "/";
        m_src = m_root + "src/";
        m_base = m_root + "exe/Temp";
        // Only src is created, so exe and exe/Temp start out absent; tests check that extraction
        // makes the folder itself, or lay it out by hand.
        QDir().mkpath(m_src);
    }
    // Removes the whole tree, including the read-only files and links that tests leave behind.
    void TearDown() override { RemoveFolderTree(m_dir.path()); }

    // Files below src (name -> content; a name ending in "/" is a folder),
    // packed in the given order with extra switches.
    void MakeArchive(const QString& archive, const QList<QPair<QByteArray, QByteArray>>& files,
                     const QStringList& switches = {}) {
        // A folder of its own per archive; "*" lets the tool itself pick up
        // names that are not UTF-8.
        const QString folder = m_src + QFileInfo(archive).completeBaseName() + "/";
        // Names are joined as bytes so raw names reach the file system unchanged. For "empty/"
        // nothing is written and only the folder is made.
        for (const auto& [name, content] : files) {
            const QByteArray path = QFile::encodeName(folder) + name;
            // Everything up to the last "/" is made as a folder: "x/deep/er/z.smc" gives
            // folder/x/deep/er, and "empty/" gives folder/empty itself.
            QDir().mkpath(DecodeFileName(path.left(path.lastIndexOf('/'))));
            if (!name.endsWith('/'))
                WriteBytes(path, content);
        }
        // The tool runs inside folder, so stored paths are relative to it (for example "x/y.smc").
        // Extra switches come before "*", and the archive path is absolute, so it lands in m_root.
        ASSERT_TRUE(SevenZipTool(folder, QStringList{"a", "-bd", "-y", archive} + switches + QStringList{"*"}));
    }

    // Overwrite is switched on by default; a test that wants it off must clear ExtractOptions.
    // List has to run before any member can be named by index.
    std::unique_ptr<TSevenZip> Component(const QString& archive) {
        auto zip = std::make_unique<TSevenZip>(TSevenZip::LibraryCandidates(m_root + "exe/"));
        zip->ExtrBaseDir = m_base;
        zip->ExtractOptions |= TSevenZip::ExtractOverwrite;
        zip->SZFileName = archive;
        return zip;
    }

    // Index 2 becomes Files = {"2"}. This replaces the listing held in Files, so callers copy the
    // listing before a loop.
    bool ExtractEntry(TSevenZip& zip, int index) {
        zip.Files = {QString::number(index)};
        return zip.Extract();
    }

    // relative is appended as bytes, so it may carry names that are not UTF-8.
    QByteArray Written(const QByteArray& relative) { return ReadBytes(QFile::encodeName(m_base) + "/" + relative); }

    QTemporaryDir m_dir;
    QString m_root, m_src, m_base;
};

TEST_F(SevenZipTest, ListsArchiveOrderAndExtractsEachMemberWithItsPath) {
    // Given out of alphabetical order, with a nested path, an empty folder, a non-ASCII UTF-8 name
    // and an empty file.
    const QList<QPair<QByteArray, QByteArray>> files = {
        {"c.smc", "third"},
        {"a.smc", "first"},
        {"b.smc", "second"},
        {"x/y.smc", "nested"},
        {"x/deep/er/z.smc", "deeper"},
        {"empty/", ""},
        {"Pokémon ☆ (E).smc", "utf"},
        {"zero.smc", ""},
    };
    struct Case {
        const char* what;
        QStringList switches;
    };
    const QList<Case> cases = {
        {"solid LZMA2", {"-m0=lzma2", "-ms=on"}},
        {"non-solid LZMA2", {"-m0=lzma2", "-ms=off"}},
        {"solid PPMd", {"-m0=ppmd", "-ms=on"}},
        {"BZip2", {"-m0=bzip2"}},
        {"stored", {"-mx=0"}},
    };
    // Each case packs into its own archive, for example "solid LZMA2.7z", built from src/solid
    // LZMA2/, the name completeBaseName yields.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString archive = m_root + c.what + QString(".7z");
        MakeArchive(archive, files, c.switches);
        // An order the tool would never sort into.
        ASSERT_TRUE(SevenZipTool(m_root, {"rn", "-bd", archive, "a.smc", "zz-renamed.smc"}));

        auto zip = Component(archive);
        EXPECT_TRUE(zip->List());
        QStringList expected;
        // The expected list is the tool's own order, with "/" appended to folders. Whether an item
        // is a folder is looked up in the source tree, mapping zz-renamed.smc back to a.smc
        // because that name never existed on disk.
        for (const QString& path : ToolListing(archive))
            expected << (QFileInfo(m_src + c.what + "/" + (path == "zz-renamed.smc" ? "a.smc" : path)).isDir()
                             ? path + "/"
                             : path);
        ASSERT_EQ(zip->Files, expected);
        // The rename keeps a.smc's place but gives it a name that sorts last, so a listing that
        // matches only after sorting would fail here.
        EXPECT_NE(zip->Files, [&] {
            QStringList sorted = expected;
            sorted.sort();
            return sorted;
        }()) << "the archive order is not sorted";
        // x was only made by nesting y.smc, yet it must be listed as an item of its own, with a
        // trailing slash.
        EXPECT_TRUE(zip->Files.contains("x/"));
        EXPECT_TRUE(zip->Files.contains("x/deep/er/z.smc"));

        // A copy of the listing, because each ExtractEntry overwrites Files.
        const QStringList entries = zip->Files;
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_TRUE(ExtractEntry(*zip, i)) << entries[i].toStdString();
            const QString path = m_base + "/" + entries[i];
            // A folder item has no content to compare; it only has to exist.
            if (entries[i].endsWith('/')) {
                EXPECT_TRUE(QFileInfo(path).isDir()) << entries[i].toStdString();
                continue;
            }
            // Maps the entry back to its key in files: the renamed item to "a.smc", and every
            // other entry to its bytes.
            const QByteArray name = entries[i] == "zz-renamed.smc" ? "a.smc" : EncodeFileName(entries[i]);
            const auto source = std::find_if(files.begin(), files.end(), [&](auto& f) { return f.first == name; });
            ASSERT_NE(source, files.end());
            EXPECT_EQ(Written(EncodeFileName(entries[i])), source->second) << entries[i].toStdString();
        }
        // Empties the extraction folder so the next compression case starts from nothing.
        RemoveFolderTree(m_base);
    }
}

TEST_F(SevenZipTest, ExtractWritesOnlyTheNamedMemberAndReplacesOldCopies) {
    const QString archive = m_root + "set.7z";
    MakeArchive(archive, {{"a.smc", "new a"}, {"b.smc", "new b"}, {"c.smc", "new c"}}, {"-ms=on"});
    auto zip = Component(archive);
    ASSERT_TRUE(zip->List());
    ASSERT_EQ(zip->Files, (QStringList{"a.smc", "b.smc", "c.smc"}));

    // The extraction folder itself is made on the way.
    EXPECT_TRUE(ExtractEntry(*zip, 1));
    // Hidden is included so that any leftover hidden file would also show up; only b.smc may be
    // there.
    EXPECT_EQ(QDir(m_base).entryList(QDir::Files | QDir::Hidden), QStringList{"b.smc"});

    // An old, read-only copy is replaced; the earlier extraction stays.
    WriteBytes(QFile::encodeName(m_base + "/c.smc"), "old c, longer than the new one");
    ::chmod(QFile::encodeName(m_base + "/c.smc").constData(), 0444);
    EXPECT_TRUE(ExtractEntry(*zip, 2));
    EXPECT_EQ(Written("c.smc"), "new c");
    EXPECT_EQ(Written("b.smc"), "new b");
    EXPECT_EQ(QDir(m_base).entryList(QDir::Files | QDir::Hidden), (QStringList{"b.smc", "c.smc"}));

    // Without the overwrite option what is there stays.
    WriteBytes(QFile::encodeName(m_base + "/a.smc"), "mine");
    // Clearing every option turns overwrite off. Extract still reports success but leaves "mine"
    // in place.
    zip->ExtractOptions = {};
    EXPECT_TRUE(ExtractEntry(*zip, 0));
    EXPECT_EQ(Written("a.smc"), "mine");

    // Indices that name no member extract nothing.
    for (const char* bad : {"3", "-1", "x", ""}) {
        zip->Files = {QString(bad)};
        EXPECT_FALSE(zip->Extract()) << bad;
    }
}

TEST_F(SevenZipTest, NamesThatClimbOutStayInsideTheExtractionFolder) {
    const QString archive = m_root + "evil.7z";
    // link/ is packed as a folder item so that d.smc can be renamed under it.
    MakeArchive(archive, {{"a.smc", "A"}, {"b.smc", "B"}, {"c.smc", "C"}, {"d.smc", "D"}, {"link/", ""}});
    // The four renames inside the archive give: a climb to the parent, an absolute path to
    // m_root/absolute.smc, a path of climbs and "." steps, and a file under link/.
    ASSERT_TRUE(SevenZipTool(m_root, {"rn", "-bd", archive, "a.smc", "../escaped.smc"}));
    ASSERT_TRUE(SevenZipTool(m_root, {"rn", "-bd", archive, "b.smc", "/" + m_root.mid(1) + "absolute.smc"}));
    ASSERT_TRUE(SevenZipTool(m_root, {"rn", "-bd", archive, "c.smc", "x/../../../up/./c.smc"}));
    ASSERT_TRUE(SevenZipTool(m_root, {"rn", "-bd", archive, "d.smc", "link/d.smc"}));
    // A link already in the folder is not followed either.
    QDir().mkpath(m_base);
    QDir().mkpath(m_root + "outside");
    // m_base/link now points at outside, so writing link/d.smc through the link would put it in
    // outside.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(m_root + "outside").constData(), QFile::encodeName(m_base + "/link").constData()),
        0);

    auto zip = Component(archive);
    ASSERT_TRUE(zip->List());
    const QStringList entries = zip->Files;
    // The listing already shows the names as they will be written: a leading "/" is gone and every
    // ".." and "." part is dropped, so x/../../../up/./c.smc becomes x/up/c.smc.
    EXPECT_TRUE(entries.contains("escaped.smc"));
    EXPECT_TRUE(entries.contains(m_root.mid(1) + "absolute.smc"));
    EXPECT_TRUE(entries.contains("x/up/c.smc"));
    // Return values are not checked here; only where the bytes land is asserted.
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_FALSE(entries[i].split('/').contains("..")) << entries[i].toStdString();
        ExtractEntry(*zip, i);
    }
    EXPECT_EQ(Written("escaped.smc"), "A");
    EXPECT_EQ(Written((m_root.mid(1) + "absolute.smc").toUtf8()), "B");
    EXPECT_EQ(Written("x/up/c.smc"), "C");
    // An empty outside shows that link/d.smc did not go through the pre-existing link.
    EXPECT_TRUE(QDir(m_root + "outside").isEmpty());
    EXPECT_FALSE(QFile::exists(m_root + "escaped.smc"));
    EXPECT_FALSE(QFile::exists(m_root + "absolute.smc"));
    EXPECT_FALSE(QFile::exists(m_root + "up"));
    EXPECT_FALSE(QFile::exists(m_root + "exe/escaped.smc"));
}

TEST_F(SevenZipTest, NameBytesThatAreNotUtf8AreKept) {
    // The bytes \xff\xfe are not valid UTF-8, so the name can only survive as raw bytes.
    const QByteArray raw = "bad\xff\xfe name.smc";
    const QString archive = m_root + "bytes.7z";
    MakeArchive(archive, {{raw, "raw"}});
    auto zip = Component(archive);
    ASSERT_TRUE(zip->List());
    ASSERT_EQ(zip->Files, QStringList{DecodeFileName(raw)});
    const QString entry = zip->Files.first();
    EXPECT_TRUE(ExtractEntry(*zip, 0));
    EXPECT_EQ(Written(raw), "raw");
    // Encoding the listed name with m_base must give back exactly the raw bytes, so the listed
    // path names the written file.
    EXPECT_EQ(EncodeFileName(m_base + "/" + entry), QFile::encodeName(m_base) + "/" + raw);
}

TEST_F(SevenZipTest, UnreadableArchivesListNothingAndExtractNothing) {
    const QString good = m_root + "good.7z";
    MakeArchive(good, {{"a.smc", QByteArray(20000, 'a')}, {"b.smc", QByteArray(30000, 'b')}});
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The last 40 bytes get their bits flipped, damaging the end header.
    QByteArray damagedEnd = bytes;
    for (qsizetype i = damagedEnd.size() - 40; i < damagedEnd.size(); ++i)
        damagedEnd[i] = static_cast<char>(damagedEnd[i] ^ 0x5A);
    QByteArray damagedStart = bytes;
    // A single bit at offset 12 is flipped, damaging the start header.
    damagedStart[12] = static_cast<char>(damagedStart[12] ^ 0x01);

    const QList<QPair<const char*, QByteArray>> cases = {
        {"not an archive", "This is just text in a file ending in .7z\n"},
        {"empty file", ""},
        {"only the signature", bytes.left(6)},
        {"truncated", bytes.left(bytes.size() / 2)},
        {"cut before the end header", bytes.left(bytes.size() - 10)},
        {"damaged end header", damagedEnd},
        {"damaged start header", damagedStart},
    };
    // Every case rewrites the same broken.7z and uses a fresh component. Extracting index 0 must
    // fail and leave no a.smc.
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        const QString archive = m_root + "broken.7z";
        WriteBytes(QFile::encodeName(archive), content);
        auto zip = Component(archive);
        EXPECT_FALSE(zip->List());
        EXPECT_TRUE(zip->Files.isEmpty());
        EXPECT_FALSE(ExtractEntry(*zip, 0));
        EXPECT_FALSE(QFile::exists(m_base + "/a.smc"));
    }
    // An archive that does not exist behaves like a broken one when listing.
    auto zip = Component(m_root + "missing.7z");
    EXPECT_FALSE(zip->List());
    EXPECT_TRUE(zip->Files.isEmpty());
}

TEST_F(SevenZipTest, EncryptedArchivesNeverAskForAPassword) {
    // Names readable, data encrypted: listed, but nothing is written.
    const QString data = m_root + "data.7z";
    // -p encrypts the data but leaves the names readable, so List succeeds.
    MakeArchive(data, {{"a.smc", "secret a"}, {"b.smc", "secret b"}}, {"-pSecret"});
    auto zip = Component(data);
    ASSERT_TRUE(zip->List());
    EXPECT_EQ(zip->Files, (QStringList{"a.smc", "b.smc"}));
    // Extraction has to fail instead of asking for a password, and must leave no entry of any kind
    // in the extraction folder.
    EXPECT_FALSE(ExtractEntry(*zip, 1));
    EXPECT_FALSE(QFile::exists(m_base + "/b.smc"));
    EXPECT_TRUE(QDir(m_base).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // Names encrypted too: nothing to list.
    const QString headers = m_root + "headers.7z";
    // -mhe=on also encrypts the headers, so without a password even the names cannot be listed.
    MakeArchive(headers, {{"c.smc", "secret c"}}, {"-pSecret", "-mhe=on"});
    zip = Component(headers);
    EXPECT_FALSE(zip->List());
    EXPECT_TRUE(zip->Files.isEmpty());
    EXPECT_FALSE(ExtractEntry(*zip, 0));
}

TEST_F(SevenZipTest, MemberTooBigForTheSpaceFailsWithoutHarm) {
    // 2 MiB filled with a byte pattern computed from each index rather than zeros.
    QByteArray big(2 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    const QString archive = m_root + "big.7z";
    MakeArchive(archive, {{"big.bin", big}, {"small.smc", "small"}});
    auto zip = Component(archive);
    ASSERT_TRUE(zip->List());
    ASSERT_EQ(zip->Files, (QStringList{"big.bin", "small.smc"}));
    QDir().mkpath(m_base);
    // A copy written beforehand checks that a failed extraction leaves the existing file alone.
    WriteBytes(QFile::encodeName(m_base + "/big.bin"), "old copy");

    // A file size limit makes the disk "full" at 256 KiB for this process.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, going past the file size limit makes the write fail with an error
    // instead of ending the process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. 256 KiB lies below big.bin's 2 MiB but far above small.smc.
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Both results are kept and checked only after the limit and the signal handler have been
    // restored.
    const bool bigWritten = ExtractEntry(*zip, 0);
    const bool smallWritten = ExtractEntry(*zip, 1);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(bigWritten);
    EXPECT_TRUE(smallWritten);
    EXPECT_EQ(Written("big.bin"), "old copy");
    EXPECT_EQ(Written("small.smc"), "small");
    // Exactly these two names shows that no temporary or partial file is left beside them.
    EXPECT_EQ(QDir(m_base).entryList(QDir::Files | QDir::Hidden), (QStringList{"big.bin", "small.smc"}))
        << "no partial file is left";
    // With room again the same member comes out whole.
    EXPECT_TRUE(ExtractEntry(*zip, 0));
    EXPECT_EQ(Written("big.bin"), big);
}

TEST_F(SevenZipTest, AbortStopsTheExtractionAndLeavesNoPartFile) {
    const QString archive = m_root + "zeros.7z";
    // 64 MiB of zeros with -mx=1 gives a small archive but a long write, so ShouldAbort is
    // consulted many times.
    MakeArchive(archive, {{"zeros.smc", QByteArray(64 * 1024 * 1024, '\0')}, {"small.smc", "small"}}, {"-mx=1"});
    auto zip = Component(archive);
    ASSERT_TRUE(zip->List());
    // Indices are looked up by name because the order is the tool's.
    const int zeros = static_cast<int>(zip->Files.indexOf("zeros.smc"));
    const int small = static_cast<int>(zip->Files.indexOf("small.smc"));
    ASSERT_GE(zeros, 0);
    ASSERT_GE(small, 0);
    int asked = 0;
    // Asked again and again while the member is written; it says stop after a few.
    zip->ShouldAbort = [&] { return ++asked > 3; };
    EXPECT_FALSE(ExtractEntry(*zip, zeros));
    EXPECT_GT(asked, 3);
    // Empty covers both the member itself and any partial file.
    EXPECT_TRUE(QDir(m_base).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no file, no part file";

    // Once it says go on, the same component extracts as ever.
    zip->ShouldAbort = [] { return false; };
    EXPECT_TRUE(ExtractEntry(*zip, small));
    EXPECT_EQ(Written("small.smc"), "small");
}

// The emulator gets the extracted member by its path. Whatever stands at
// that path after the extraction, other than what was written, is refused:
// the extraction folder swapped for a link while the member was written
// (the file went into the old folder), a file put in its place, a link
// planted on the way.
TEST_F(SevenZipTest, PathThatNoLongerNamesTheWrittenMemberIsRefused) {
    const QString archive = m_root + "set.7z";
    // x/ is given explicitly as well; MakeArchive has already made it for x/y.smc, so it adds
    // nothing on disk.
    MakeArchive(archive, {{"a.smc", "first"}, {"x/y.smc", "nested"}, {"x/", ""}});
    const QString outside = m_root + "outside/";
    QDir().mkpath(outside + "x");
    // outside holds files with the same names, so a path redirected there still finds a file, but
    // not the one that was written.
    WriteBytes(QFile::encodeName(outside) + "a.smc", "not ours");
    WriteBytes(QFile::encodeName(outside) + "x/y.smc", "not ours");
    const QByteArray base = QFile::encodeName(m_base);
    struct Case {
        const char* what;
        QString member;
        std::function<void()> duringExtraction;
        std::function<void()> after;
        bool still;
    };
    // Temp is moved aside to Temp.old and replaced by a link to outside, so m_base/a.smc then
    // resolves to the "not ours" copy.
    auto swapBaseForALink = [&] {
        ASSERT_EQ(::rename(base.constData(), (base + ".old").constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), base.constData()), 0);
    };
    const Case cases[] = {
        {"as written", "a.smc", {}, {}, true},
        {"nested, as written", "x/y.smc", {}, {}, true},
        {"folder member, as written", "x/", {}, {}, true},
        {"folder swapped for a link during the extraction", "a.smc", swapBaseForALink, {}, false},
        {"file put in its place",
         "a.smc",
         {},
         [&] {
             QFile::remove(m_base + "/a.smc");
             // The same name and the same content, but a new file, so a check on content alone
             // would wrongly pass.
             WriteBytes(base + "/a.smc", "first");
         },
         false},
        {"link planted on the way",
         "x/y.smc",
         {},
         [&] {
             RemoveFolderTree(m_base + "/x");
             // x becomes a link to outside/x, which holds its own y.smc.
             ASSERT_EQ(::symlink(QFile::encodeName(outside + "x").constData(), (base + "/x").constData()), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what earlier cases left: the folder, the moved-aside Temp.old, and a link or file
        // standing at m_base.
        RemoveFolderTree(m_base);
        RemoveFolderTree(m_base + ".old");
        QFile::remove(m_base);
        auto zip = Component(archive);
        ASSERT_TRUE(zip->List());
        const int index = static_cast<int>(zip->Files.indexOf(c.member));
        ASSERT_GE(index, 0);
        bool armed = false;
        bool swapped = false;
        // Runs the case's hook at most once, and only during the second extraction (armed). It
        // always returns false, so the extraction goes on.
        zip->ShouldAbort = [&] {
            if (c.duringExtraction && armed && !swapped) {
                swapped = true;
                c.duringExtraction();
            }
            return false;
        };
        // A first extraction makes the folders; the second is the one looked at.
        ASSERT_TRUE(ExtractEntry(*zip, index));
        armed = true;
        ASSERT_TRUE(ExtractEntry(*zip, index));
        if (c.duringExtraction) {
            // Makes sure ShouldAbort was consulted, so the swap really happened while the member
            // was being written.
            ASSERT_TRUE(swapped);
        }
        if (c.after)
            c.after();
        // Asks about the member by its name, not its index.
        EXPECT_EQ(zip->StillWritten(c.member), c.still);
    }
    QFile::remove(m_base);
}

TEST_F(SevenZipTest, OnlyAFolderOfTheUsersOwnReceivesFiles) {
    const QString archive = m_root + "set.7z";
    MakeArchive(archive, {{"a.smc", "A"}});
    const QString elsewhere = m_root + "elsewhere";
    QDir().mkpath(elsewhere);
    // exe must exist so that a link or file can be created at exe/Temp.
    QDir().mkpath(m_root + "exe");
    struct Case {
        const char* what;
        std::function<bool()> make; // lays out exe/Temp
        bool written;
    };
    // Each make lays out exe/Temp. The "a file" case uses the comma operator to return true after
    // WriteBytes.
    const QList<Case> cases = {
        {"missing: made", [] { return true; }, true},
        {"a link to a folder", [&] { return QFile::link(elsewhere, m_base); }, false},
        {"a dangling link", [&] { return QFile::link(m_root + "nowhere", m_base); }, false},
        {"a file", [&] { return WriteBytes(QFile::encodeName(m_base), "x"), true; }, false},
        // Only root can give a folder away.
        {"another user's folder",
         [&] { return QDir().mkpath(m_base) && chown(QFile::encodeName(m_base).constData(), 65534, 65534) == 0; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The ownership case needs root to chown, so it is skipped otherwise.
        if (QByteArray(c.what) == "another user's folder" && geteuid() != 0)
            continue;
        ASSERT_TRUE(c.make());
        auto zip = Component(archive);
        EXPECT_EQ(ExtractEntry(*zip, 0), c.written);
        EXPECT_EQ(QFile::exists(m_base + "/a.smc"), c.written);
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing through the link";
        // Making the folder must not create the target of a dangling link at m_base.
        EXPECT_FALSE(QFile::exists(m_root + "nowhere")) << "a dangling link is not followed to make its target";
        RemoveFolderTree(m_base);
    }
}

bool LibraryMapped(const QString& path) {
    // Looks for the library in the process's own memory map; returns false if the map cannot be
    // read.
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // canonicalFilePath resolves links, matching the resolved paths that /proc/self/maps lists.
    return maps.readAll().contains(QFile::encodeName(QFileInfo(path).canonicalFilePath()));
}

TEST_F(SevenZipTest, LibraryIsFoundBesideTheProgramFirstAndReleasedAfterUse) {
    // Found in Debian's place while none lies beside the program.
    const QStringList candidates = TSevenZip::LibraryCandidates(m_root + "exe/");
    // The first candidate lies beside the program and the second in a system place; the second
    // must exist on the test machine.
    ASSERT_EQ(candidates.size(), 2);
    ASSERT_TRUE(QFile::exists(candidates[1]));
    {
        // The library stays mapped only while the component lives, and must be gone once the
        // component is destroyed.
        TSevenZip zip(candidates);
        EXPECT_TRUE(LibraryMapped(candidates[1]));
    }
    EXPECT_FALSE(LibraryMapped(candidates[1])) << "released with the component";

    // A copy beside the program is taken before it.
    QDir().mkpath(m_root + "exe");
    // With a copy at the first candidate, only that one is loaded and the system one stays
    // unmapped.
    ASSERT_TRUE(QFile::copy(candidates[1], candidates[0]));
    {
        TSevenZip zip(candidates);
        EXPECT_TRUE(LibraryMapped(candidates[0]));
        EXPECT_FALSE(LibraryMapped(candidates[1]));
    }
    EXPECT_FALSE(LibraryMapped(candidates[0]));
}

TEST(SevenZipLibrary, UnusableLibrariesAreRefused) {
    // Every failure to load, except a wrong interface layout, must produce exactly this text.
    const QString missing =
        QStringLiteral("Could not load CreateObject function from 7za.dll\r\nPerhaps 7za.dll not found");
    struct Case {
        const char* what;
        QStringList candidates;
        QString message;
    };
    const QList<Case> cases = {
        {"no library anywhere", {"/nonexistent/7z.so", "/nonexistent/too/7z.so"}, missing},
        {"no candidates", {}, missing},
        {"not a library", {QStringLiteral(__FILE__)}, missing},
        {"no entry point", {FakeNoEntryPoint}, missing},
        // The first file there is the library: a broken one is not skipped.
        {"broken one beside the program", {FakeNoEntryPoint, "/usr/lib/p7zip/7z.so"}, missing},
        {"other interface layout",
         {FakeVirtualDestructor},
         "The 7-Zip library " + FakeVirtualDestructor + " is built with interfaces this program does not know"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // Construction must throw SevenZipError; if it returns, the case is recorded as a
            // failure.
            TSevenZip zip(c.candidates);
            ADD_FAILURE() << "accepted";
        } catch (const SevenZipError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
        }
    }
    // The public constant must hold the same text the constructor throws.
    EXPECT_EQ(QString::fromUtf8(TSevenZip::MissingLibraryText), missing);
}

} // namespace
