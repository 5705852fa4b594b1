#include "frontend/uFileFind.h"
#include "platform/FileNames.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ludora;

// Readable failure output for the string lists compared below.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

std::string CurrentDir() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string RealPath(const QByteArray& path) {
    char buf[PATH_MAX];
    return realpath(path.constData(), buf) ? std::string(buf) : std::string();
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    remove(path);
    return 0;
}

// Creates files, folders and links by their raw byte names, so names that are
// no valid text can be made too. Restores the working directory afterwards,
// since every listing moves it into the temporary folder.
class FileFindTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedCwd = CurrentDir();
        ASSERT_TRUE(m_dir.isValid());
        m_root = QFile::encodeName(m_dir.path()) + "/";
    }
    void TearDown() override {
        ASSERT_EQ(chdir(m_savedCwd.c_str()), 0);
        // QTemporaryDir removes by decoded names and misses undecodable ones.
        nftw(m_root.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

    void MakeFile(const QByteArray& name) {
        const int fd = open((m_root + name).constData(), O_CREAT | O_WRONLY | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name.constData();
        close(fd);
    }
    void MakeFolder(const QByteArray& name) {
        ASSERT_EQ(mkdir((m_root + name).constData(), 0755), 0) << name.constData();
    }
    void MakeLink(const QByteArray& name, const QByteArray& target) {
        ASSERT_EQ(symlink(target.constData(), (m_root + name).constData()), 0) << name.constData();
    }
    QString Folder() const { return platform::DecodeFileName(m_root); }

    // The games list of folder, read as the front end reads it: against the
    // current folder.
    static QStringList List(const QString& folder, const QString& extensionList) {
        platform::TextList names;
        ListRomFiles(platform::Folder::Current(), folder, extensionList, names);
        return names.ToStringList();
    }

    // The games list's order of names: each name in a folder of its own,
    // listed folder by folder, so they come to the sort in the order given.
    QStringList Sorted(const QStringList& names) {
        const QByteArray set = "sort" + QByteArray::number(m_sets++) + "/";
        MakeFolder(set);
        QString list;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QByteArray folder = set + QByteArray::number(i);
            MakeFolder(folder);
            MakeFile(folder + "/" + platform::EncodeFileName(names[i]));
            list += QString::number(i) + "/*;";
        }
        return List(Folder() + QString::fromLatin1(set), list);
    }

    QTemporaryDir m_dir;
    QByteArray m_root;
    std::string m_savedCwd;
    int m_sets = 0;
};

} // namespace

TEST(BuildMaskList, SplitsAsStored) {
    struct Case {
        const char* list;
        QStringList masks;
    };
    const Case cases[] = {
        {"*.smc\r;*.sfc\r;", {"*.smc", "*.sfc", "*.7z"}},
        {"*.smc;*.sfc", {"*.smc", "*.sfc", "*.7z"}},
        {"*.smc\r\n*.sfc\n", {"*.smc", "*.sfc", "*.7z"}},
        {"", {"*.7z"}},
        {"\n", {"", "*.7z"}},
        {"*.a\n\r*.b", {"*.a", "", "*.b", "*.7z"}},
        {"*.a\r\n", {"*.a", "*.7z"}},
        {"*.a;;*.b", {"*.a", "", "*.b", "*.7z"}},
        {" *.smc ", {" *.smc ", "*.7z"}},
        {"*.7z", {"*.7z", "*.7z"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildMaskList(QString::fromLatin1(c.list)), c.masks) << QByteArray(c.list).toHex().constData();
}

// One name, one mask: whether the games list holds the name.
TEST_F(FileFindTest, MasksAreWildcards) {
    struct Case {
        QByteArray name;
        QByteArray mask;
        bool match;
    };
    const Case cases[] = {
        {"a.smc", "*.smc", true},
        {"A.SMC", "*.smc", true},
        {"a.smc", "*.SMC", true},
        {"a.smcx", "*.smc", false},
        {"a.smc.bak", "*.smc", false},
        {".smc", "*.smc", true},
        {"noext", "*.*", true},
        {".hidden", "*.*", true},
        {"noext", "*", true},
        {"a1.smc", "a?.smc", true},
        {"a.smc", "a?.smc", false},
        {"a12.smc", "a?.smc", false},
        {"\xc3\xa9.smc", "?.smc", true}, // one character, two bytes
        {"\xff.smc", "?.smc", true},
        {"\xc3\x89T\xc3\x89.smc", "\xc3\xa9t\xc3\xa9*", true}, // case ignored beyond ASCII too
        {"\xc3\xa9.smc", "\xc3\x89?smc", true},
        {"\xc3\xa8.smc", "\xc3\x89*", false},
        {"x.smc", " *.smc", false},
        {" x.smc", " *.smc", true},
        {"ab[1].smc", "*[1].smc", true}, // brackets are plain characters
        {"ab1.smc", "*[1].smc", false},
        {"abcbcd.smc", "*bcd.*", true}, // needs backtracking
        {"mississippi", "m*iss*ppi", true},
        {"anything", "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray sub = "mask" + QByteArray::number(n++) + "/";
        MakeFolder(sub);
        MakeFile(sub + c.name);
        EXPECT_EQ(List(Folder() + QString::fromLatin1(sub), QString::fromUtf8(c.mask)).size(), c.match ? 1 : 0)
            << "'" << c.name.constData() << "' ~ '" << c.mask.constData() << "'";
    }
}

TEST_F(FileFindTest, ListsWhatTheMasksSelect) {
    struct Case {
        const char* what;
        std::vector<QByteArray> files;
        std::vector<QByteArray> folders;
        std::vector<std::pair<QByteArray, QByteArray>> links; // name, target
        const char* list;
        QStringList expected;
    };
    const Case cases[] = {
        {"plain separators",
         {"b.SFC", "a.smc", "c.7z", "d.txt"},
         {"e.smc"},
         {},
         "*.smc;*.sfc",
         {"a.smc", "b.SFC", "c.7z"}},
        {"stored form",
         {"b.SFC", "a.smc", "c.7z", "d.txt"},
         {"e.smc"},
         {},
         "*.smc\r;*.sfc\r;",
         {"a.smc", "b.SFC", "c.7z"}},
        {"all files after zip", {"x.zip"}, {}, {}, "*.zip;*.*", {"x.zip", "x.zip"}},
        {"7z in the list", {"g.7z"}, {}, {}, "*.7z", {"g.7z", "g.7z"}},
        {"empty list", {"a.smc", "g.7z"}, {}, {}, "", {"g.7z"}},
        {"hidden file, folder named like a set", {".h.smc", "s.7z"}, {"roms.7z"}, {}, "*.smc", {".h.smc", "s.7z"}},
        {"blank before asterisk", {" x.smc", "y.smc"}, {}, {}, " *.smc", {" x.smc"}},
        {"question mark", {"a1.smc", "a22.smc", "b1.smc"}, {}, {}, "a?.smc", {"a1.smc"}},
        {"folder part", {"top.smc", "sub/s.smc", "sub/t.txt"}, {"sub", "sub/deep.smc"}, {}, "sub/*.smc", {"s.smc"}},
        {"missing folder part", {"top.smc"}, {}, {}, "nowhere/*.smc", {}},
        {"links",
         {"real.smc"},
         {"dir"},
         {{"tofolder.smc", "dir"}, {"tofile.smc", "real.smc"}, {"dangling.smc", "gone"}},
         "*.smc",
         {"dangling.smc", "real.smc", "tofile.smc"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray sub = "case" + QByteArray::number(n++) + "/";
        MakeFolder(sub);
        for (const QByteArray& f : c.folders)
            MakeFolder(sub + f);
        for (const QByteArray& f : c.files)
            MakeFile(sub + f);
        for (const auto& [name, target] : c.links)
            MakeLink(sub + name, target);
        platform::TextList target(QStringList{"stale"});
        ListRomFiles(platform::Folder::Current(), Folder() + QString::fromLatin1(sub), QString::fromLatin1(c.list),
                     target);
        EXPECT_EQ(target.ToStringList(), c.expected);
    }
}

// Masks run in list order: names equal but for case show in that order.
TEST_F(FileFindTest, MasksRunInListOrder) {
    MakeFolder("a");
    MakeFolder("b");
    MakeFile("a/x.smc");
    MakeFile("b/X.smc");
    EXPECT_EQ(List(Folder(), "b/*.smc;a/*.smc"), QStringList({"X.smc", "x.smc"}));
    EXPECT_EQ(List(Folder(), "a/*.smc;b/*.smc"), QStringList({"x.smc", "X.smc"}));
}

TEST_F(FileFindTest, NamesSurviveAsBytes) {
    const QByteArray invalid = "bad\xff\xfe.smc";
    const QByteArray utf8 = "caf\xc3\xa9.smc";
    MakeFile(invalid);
    MakeFile(utf8);
    QStringList target = List(Folder(), "*.smc");
    ASSERT_EQ(target.size(), 2);
    QList<QByteArray> raw;
    for (const QString& name : target)
        raw.append(platform::EncodeFileName(name));
    EXPECT_TRUE(raw.contains(invalid));
    EXPECT_TRUE(target.contains(QString::fromUtf8(utf8)));

    // A mask with a letter beyond ASCII ignores its case as well.
    EXPECT_EQ(List(Folder(), QString::fromUtf8("*\xc3\x89.SMC")), QStringList{QString::fromUtf8(utf8)});
}

TEST_F(FileFindTest, ReadsTheFolderAfresh) {
    MakeFolder("roms");
    MakeFile("roms/a.smc");
    EXPECT_EQ(List(Folder() + "roms/", "*.smc"), QStringList({"a.smc"}));
    MakeFile("roms/b.smc");
    EXPECT_EQ(List(Folder() + "roms/", "*.smc"), QStringList({"a.smc", "b.smc"}));
}

// The games list is read on another thread: the folder is resolved against
// the folder given, the current folder stays, and the folder read becomes
// current only when the caller says so.
TEST_F(FileFindTest, ListingForAnotherThreadLeavesTheCurrentFolder) {
    MakeFolder("roms");
    MakeFile("roms/a.smc");
    ASSERT_EQ(chdir("/"), 0);
    const std::optional<platform::Folder> base = platform::Folder::Enter({}, m_root);
    ASSERT_TRUE(base);
    platform::TextList names;
    const platform::Folder entered = ListRomFiles(*base, "roms/", "*.smc", names);
    EXPECT_EQ(names.ToStringList(), QStringList{"a.smc"});
    EXPECT_EQ(CurrentDir(), "/");
    ASSERT_TRUE(entered.MakeCurrent());
    EXPECT_EQ(CurrentDir(), RealPath(m_root + "roms"));
    EXPECT_THROW(ListRomFiles(*base, "missing/", "*.smc", names), std::runtime_error);
    EXPECT_TRUE(names.empty());
}

// Every name found, once per mask that found it, in the collator's order of
// the case-folded names, in every locale branch: names alike for sixteen
// bytes and more, equal but for case, beyond ASCII, not text at all, found
// twice and in a subfolder. (Which of two equal names comes first is the
// order they were found in; the folder decides that here, and the cases
// through Sorted() check it.)
TEST_F(FileFindTest, ListingIsSortedAsTheCollatorSorts) {
    MakeFolder("sub");
    const QByteArray smc[] = {"Super Mario World 2 (U).smc",
                              "super mario world (U).SMC",
                              "Super Mario World 10.smc",
                              "abcdefghijklmnop.smc",
                              "abcdefghijklmno.smc",
                              "abcdefgh.smc",
                              "ABCDEFGH.smc",
                              "X.smc",
                              "x.smc",
                              "caf\xc3\xa9 \xc3\x89t\xc3\xa9.smc",
                              "\xc3\x9f.smc",
                              "SS.smc",
                              "bad\xff\xfe.smc"};
    QStringList smcNames;
    for (const QByteArray& name : smc) {
        MakeFile(name);
        smcNames.append(platform::DecodeFileName(name));
    }
    for (const QByteArray name : {"set.7z", "notes.txt", "sub/in sub.smc"})
        MakeFile(name);
    const struct {
        const char* list;
        QStringList found;
    } cases[] = {
        {"*.smc", smcNames + QStringList{"set.7z"}},
        {"*.smc;*.*;sub/*.smc", smcNames + smcNames + QStringList{"set.7z", "notes.txt", "in sub.smc", "set.7z"}},
    };
    const QLocale saved;
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        QCollator collator{locale};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.list);
            const QStringList listed = List(Folder(), QString::fromLatin1(c.list));
            QStringList found = c.found;
            QStringList all = listed;
            std::sort(found.begin(), found.end());
            std::sort(all.begin(), all.end());
            EXPECT_EQ(all, found);
            for (qsizetype i = 1; i < listed.size(); ++i) {
                EXPECT_GE(
                    collator.sortKey(listed[i].toCaseFolded()).compare(collator.sortKey(listed[i - 1].toCaseFolded())),
                    0)
                    << listed[i - 1].toStdString() << " before " << listed[i].toStdString();
            }
        }
    }
    QLocale::setDefault(saved);
}

TEST_F(FileFindTest, FolderThatCannotBeEnteredThrows) {
    MakeFile("plain.smc");
    const QString bad[] = {Folder() + "missing/", Folder() + "plain.smc/", QString()};
    for (const QString& folder : bad) {
        ASSERT_EQ(chdir(m_root.constData()), 0);
        const std::string before = CurrentDir();
        platform::TextList target(QStringList{"old.smc"});
        EXPECT_THROW(ListRomFiles(platform::Folder::Current(), folder, "*.smc", target), std::runtime_error)
            << folder.toStdString();
        EXPECT_TRUE(target.empty());
        EXPECT_EQ(CurrentDir(), before);
    }
}

TEST_F(FileFindTest, CaseIgnoredEqualNamesKept) {
    const QLocale saved;
    for (const QLocale& locale :
         {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        EXPECT_EQ(Sorted({"c.smc", "B.smc", "a.smc"}), QStringList({"a.smc", "B.smc", "c.smc"}));
        EXPECT_EQ(Sorted({"b.7z", "a.7z", "b.7z"}), QStringList({"a.7z", "b.7z", "b.7z"}));
        // Names equal but for case keep the order they came in.
        EXPECT_EQ(Sorted({"X.smc", "b.smc", "x.smc"}), QStringList({"b.smc", "X.smc", "x.smc"}));
        EXPECT_EQ(Sorted({"x.smc", "b.smc", "X.smc"}), QStringList({"b.smc", "x.smc", "X.smc"}));
    }
    QLocale::setDefault(saved);
}

// The C locale's order is built without the collator: it must be the one the
// collator gives, for names beyond ASCII and punctuation too.
TEST_F(FileFindTest, CLocaleOrderIsTheCollatorsOrder) {
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const QStringList names = {
        "Zelda.smc", "_x.smc", "\u00e9t\u00e9.sfc", "\u00c9T\u00c9.smc", "[b].zip", "a~.smc", "A.smc", "\U0001F600.smc",
        "\uFF21.smc", "Mario (E).smc", "mario.smc", "~.smc", "\u00df.smc", "SS.smc", "1.smc",
        // Alike for eight, sixteen and more bytes, and prefixes of each other.
        "Super Mario World 2 (U).smc", "super mario world (U).smc", "Super Mario World 10.smc", "abcdefghijklmnop",
        "ABCDEFGHIJKLMNOP.smc", "abcdefgh", "abcdefgh.smc", "ABCDEFGHIJKLMNOPQ"};
    QStringList expected;
    for (const QString& n : names)
        expected.append(QString(n));
    {
        QCollator collator{QLocale::c()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
            return collator.sortKey(a.toCaseFolded()).compare(collator.sortKey(b.toCaseFolded())) < 0;
        });
    }
    EXPECT_EQ(Sorted(names), expected);
    QLocale::setDefault(saved);
}
