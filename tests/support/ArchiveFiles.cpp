/*
 * Helpers for the archive tests that handle files by raw byte paths through POSIX open, read and
 * write, so names that are not UTF-8 reach the file system unchanged. Qt is used only to run the
 * 7z tool and to lay out empty trees.
 */
#include "tests/support/ArchiveFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace ludora::test {

// Reads in 64 KiB chunks until read returns 0 at the end or -1 on an error, so an error partway
// through returns the bytes read so far.
QByteArray ReadBytes(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    QByteArray out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

void WriteBytes(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // ASSERT_* returns only from this void function, so the calling test goes on unless it checks
    // HasFatalFailure.
    ASSERT_GE(fd, 0) << path.constData();
    // A short write fails as well as -1, since the count must equal the whole size.
    ASSERT_EQ(::write(fd, content.constData(), content.size()), content.size());
    ::close(fd);
}

testing::AssertionResult SevenZipTool(const QString& folder, const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("7z", args);
    // A run that is not over within 60 s, that crashes or that exits nonzero fails, and the merged
    // stdout and stderr go into the message.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return testing::AssertionFailure()
               << "7z " << args.join(' ').toStdString() << ": " << p.readAll().toStdString();
    return testing::AssertionSuccess();
}

void MakeFiles(const QString& root, const QStringList& names) {
    QDir dir(root);
    dir.mkpath(".");
    for (const QString& name : names) {
        // Parents are not created for files, so a file below a folder needs that folder earlier in
        // the list.
        if (name.endsWith('/')) {
            dir.mkpath(name);
            continue;
        }
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            ADD_FAILURE() << "cannot create " << name.toStdString();
    }
}

} // namespace ludora::test
