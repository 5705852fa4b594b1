/*
 * Checks RemoveFolderTree on trees built inside a temporary folder. Each table case makes a
 * fixture and removes it, then checks the result, that the path is gone, and what must survive
 * outside it. Links inside the tree or at its top are removed without being followed, read-only
 * entries and trees deeper than PATH_MAX still go, and a missing path reports false. A separate
 * test mounts folders below the tree in a private mount namespace and expects them and their
 * content to stay.
 */
#include "platform/FolderTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using ludora::platform::RemoveFolderTree;

namespace {

void WriteFile(const QString& path, QFile::Permissions permissions = {}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("content");
    file.close();
    // Permissions are applied after the write, since a read-only mode set first would make the
    // open for writing fail.
    if (permissions)
        file.setPermissions(permissions);
}

void MakeLink(const QString& target, const QString& link) {
    ASSERT_EQ(symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// An outside folder with content that must survive every removal.
void MakeOutside(const QString& base) {
    ASSERT_TRUE(QDir(base).mkpath("outside/sub"));
    WriteFile(base + "/outside/keep.txt");
    WriteFile(base + "/outside/sub/keep.txt");
}

bool Exists(const QString& path) {
    struct stat st;
    // lstat rather than stat, so a link counts as existing even when it dangles or its target is
    // kept.
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Names of 10 bytes, so depth * 11 bytes passes PATH_MAX. Built through
// directory descriptors, as no path to the bottom could be opened.
constexpr int DeepLevels = PATH_MAX / 11 + 20;

void MakeDeepTree(const QString& top) {
    ASSERT_TRUE(QDir().mkpath(top));
    int fd = open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Each level is made and opened relative to the previous descriptor, which is then closed, so
    // no more than two descriptors are open at any step.
    for (int i = 0; i < DeepLevels; ++i) {
        ASSERT_EQ(mkdirat(fd, "0123456789", 0755), 0) << i;
        const int child = openat(fd, "0123456789", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    // The bottom file is read-only, so removal must also handle a read-only entry at a depth that
    // no path can reach.
    const int file = openat(fd, ".bottom", O_WRONLY | O_CREAT, 0444);
    EXPECT_GE(file, 0);
    close(file);
    close(fd);
}

struct Case {
    const char* name;
    // Builds the fixture under base, returns what to remove.
    std::function<QString(const QString& base)> make;
    bool expected;
    // Beyond the removed path being gone.
    std::function<void(const QString& base)> check;
};

// The missing folder reports false and every other case true; in all of them the path itself must
// be gone afterwards.
const Case cases[] = {
    {"missing folder", [](const QString& base) { return base + "/Temp"; }, false,
     [](const QString& base) { EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 0); }},
    {"nested tree with hidden and read-only items",
     [](const QString& base) {
         const QString top = base + "/Temp";
         QDir().mkpath(top + "/a/b/c");
         QDir().mkpath(top + "/.hidden-dir/x");
         WriteFile(top + "/game.smc");
         WriteFile(top + "/.hidden");
         WriteFile(top + "/a/b/c/deep.bin");
         WriteFile(top + "/.hidden-dir/x/readonly.txt", QFile::ReadOwner);
         // These folders lack write permission, so their entries can only go if removal copes with
         // that, as the expected true requires.
         QFile::setPermissions(top + "/.hidden-dir/x", QFile::ReadOwner | QFile::ExeOwner);
         WriteFile(top + "/a/readonly.txt", QFile::ReadOwner | QFile::ReadGroup);
         QFile::setPermissions(top + "/a/b", QFile::ReadOwner | QFile::ExeOwner);
         return top;
     },
     true, nullptr},
    {"links inside are removed, their targets kept",
     [](const QString& base) {
         MakeOutside(base);
         const QString top = base + "/Temp";
         QDir().mkpath(top + "/sub");
         MakeLink(base + "/outside", top + "/to-folder");
         MakeLink(base + "/outside/keep.txt", top + "/sub/to-file");
         // A dangling link must be removed too; since Exists uses lstat, one left behind would
         // still be seen.
         MakeLink(base + "/nowhere", top + "/dangling");
         return top;
     },
     true,
     [](const QString& base) {
         EXPECT_TRUE(QFileInfo::exists(base + "/outside/keep.txt"));
         EXPECT_TRUE(QFileInfo::exists(base + "/outside/sub/keep.txt"));
     }},
    {"path itself is a link",
     [](const QString& base) {
         MakeOutside(base);
         MakeLink(base + "/outside", base + "/Temp");
         return base + "/Temp";
     },
     true,
     [](const QString& base) {
         EXPECT_TRUE(QFileInfo::exists(base + "/outside/keep.txt"));
         EXPECT_TRUE(QFileInfo::exists(base + "/outside/sub/keep.txt"));
     }},
    {"path itself is a link, written with a trailing slash",
     [](const QString& base) {
         MakeOutside(base);
         MakeLink(base + "/outside", base + "/Temp");
         // With the trailing slash the path resolves to the target folder, yet the check requires
         // the link itself to be gone and the target's content kept.
         return base + "/Temp/";
     },
     true,
     [](const QString& base) {
         EXPECT_FALSE(Exists(base + "/Temp"));
         EXPECT_TRUE(QFileInfo::exists(base + "/outside/sub/keep.txt"));
     }},
    {"path is a plain file",
     [](const QString& base) {
         WriteFile(base + "/Temp");
         return base + "/Temp";
     },
     true, nullptr},
    {"tree deeper than PATH_MAX",
     [](const QString& base) {
         MakeDeepTree(base + "/Temp");
         return base + "/Temp";
     },
     true, nullptr},
};

// Lets gtest print a case by its name instead of dumping the std::function members.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class FolderTreeTest : public ::testing::TestWithParam<Case> {};

TEST_P(FolderTreeTest, Removes) {
    const Case& c = GetParam();
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString path = c.make(base.path());
    // The make helpers assert inside void functions, whose failures do not stop this test;
    // HasFatalFailure stops it here instead.
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(RemoveFolderTree(path), c.expected);
    EXPECT_FALSE(Exists(path));
    if (c.check)
        c.check(base.path());
    // A failed removal would leave a tree QTemporaryDir cannot take down.
    if (Exists(base.path() + "/Temp"))
        RemoveFolderTree(base.path() + "/Temp");
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderTreeTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = info.param.name;
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so every other character becomes an underscore: "path is a
                             // plain file" gives path_is_a_plain_file.
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             }
                             return name;
                         });

// A folder mounted below the tree (a bind mount of the same file system too,
// which shares its st_dev) is left with all it holds; the rest goes.
TEST(FolderTreeMounts, NeverDescendsIntoAMountBelow) {
    // A mount namespace of this process's own: nothing it mounts is seen
    // outside, and it all goes with the process whatever happens.
    if (unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no mount namespace of our own (" << strerror(errno) << "): needs root or user namespaces";
    // Marking every mount private keeps the mounts made below from propagating back to the outer
    // namespace.
    ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << strerror(errno);
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString top = base.path() + "/Temp";
    ASSERT_TRUE(QDir().mkpath(top + "/a/sub"));
    ASSERT_TRUE(QDir().mkpath(top + "/tmpfs"));
    WriteFile(top + "/a/loose.txt");
    ASSERT_TRUE(QDir().mkpath(base.path() + "/elsewhere/deeper"));
    WriteFile(base.path() + "/elsewhere/keep.txt");
    WriteFile(base.path() + "/elsewhere/deeper/keep.txt");

    struct Mounted {
        QByteArray path;
        // The destructor detaches a mount still in place when the test stops early, so the
        // temporary folder can be taken down.
        ~Mounted() {
            if (!path.isEmpty())
                umount2(path.constData(), MNT_DETACH);
        }
    };
    Mounted bind{QFile::encodeName(top + "/a/sub")};
    ASSERT_EQ(mount(QFile::encodeName(base.path() + "/elsewhere").constData(), bind.path.constData(), nullptr, MS_BIND,
                    nullptr),
              0)
        << strerror(errno);
    Mounted tmpfs{QFile::encodeName(top + "/tmpfs")};
    // A tmpfs adds a mount of a different file system, holding a file of its own that must
    // survive.
    ASSERT_EQ(mount("none", tmpfs.path.constData(), "tmpfs", 0, "size=1m"), 0) << strerror(errno);
    WriteFile(top + "/tmpfs/keep.txt");

    EXPECT_FALSE(RemoveFolderTree(top)) << "a mount point stays, so the tree cannot go";
    EXPECT_TRUE(Exists(base.path() + "/elsewhere/keep.txt"));
    EXPECT_TRUE(Exists(base.path() + "/elsewhere/deeper/keep.txt"));
    EXPECT_TRUE(Exists(top + "/tmpfs/keep.txt"));
    EXPECT_FALSE(Exists(top + "/a/loose.txt")) << "what is not below a mount goes";

    // Once unmounted, the same call takes all of it.
    ASSERT_EQ(umount2(bind.path.constData(), 0), 0);
    // Clearing the path keeps the destructor from unmounting a second time.
    bind.path.clear();
    ASSERT_EQ(umount2(tmpfs.path.constData(), 0), 0);
    tmpfs.path.clear();
    EXPECT_TRUE(RemoveFolderTree(top));
    EXPECT_FALSE(Exists(top));
}

} // namespace
