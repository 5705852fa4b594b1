#include "platform/InstanceGuard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using ludora::platform::InstanceGuard;

// The instance lock never lies where another user could have put a file
// first: an unusable runtime folder falls back to a private one of ours, and
// a fallback someone else owns refuses the start instead of being used.
TEST(InstanceGuardFolder, LockLivesOnlyInAPrivateFolderOfOurs) {
    QTemporaryDir dir;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    const QString tmp = dir.filePath(QStringLiteral("tmp"));
    const QString runtime = dir.filePath(QStringLiteral("run"));
    QDir().mkpath(tmp);
    QDir().mkpath(runtime);
    qputenv("TMPDIR", QFile::encodeName(tmp));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString fallback = tmp + QStringLiteral("/ludora-") + QString::number(getuid());
    const QByteArray runtimeBytes = QFile::encodeName(runtime);

    ASSERT_EQ(chmod(runtimeBytes.constData(), 0700), 0);
    EXPECT_EQ(InstanceGuard::LockFilePath(), runtime + QStringLiteral("/Tarnwick.Ludora.lock"));

    // Open to others: not ours alone, so the private fallback is made.
    ASSERT_EQ(chmod(runtimeBytes.constData(), 0777), 0);
    EXPECT_EQ(InstanceGuard::LockFilePath(), fallback + QStringLiteral("/Tarnwick.Ludora.lock"));
    struct stat st {};
    ASSERT_EQ(lstat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    {
        InstanceGuard first;
        InstanceGuard second;
        EXPECT_TRUE(first.Acquire());
        EXPECT_FALSE(second.Acquire());
    }

    // A link or another user's folder in the fallback's place is never used.
    QDir(fallback).removeRecursively();
    ASSERT_EQ(symlink(QFile::encodeName(runtime).constData(), QFile::encodeName(fallback).constData()), 0);
    EXPECT_TRUE(InstanceGuard::LockFilePath().isEmpty());
    EXPECT_FALSE(InstanceGuard().Acquire());
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody) {
        ASSERT_EQ(unlink(QFile::encodeName(fallback).constData()), 0);
        ASSERT_EQ(mkdir(QFile::encodeName(fallback).constData(), 0700), 0);
        ASSERT_EQ(chown(QFile::encodeName(fallback).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_TRUE(InstanceGuard::LockFilePath().isEmpty());
        EXPECT_FALSE(InstanceGuard().Acquire());
    }
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}
