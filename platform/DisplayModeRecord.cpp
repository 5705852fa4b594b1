#include "platform/DisplayModeRecord.h"

#include "platform/FolderTree.h"
#include "platform/RuntimeFolder.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ludora::platform {

namespace {

// One record per display: the same user may run on several, and a mode
// belongs to the display it was found on.
QString RecordPath() {
    const QString folder = PrivateRuntimeFolder();
    if (folder.isEmpty())
        return QString();
    QString display = qEnvironmentVariable("DISPLAY");
    // ":0" and ":0.0" name the same display.
    const qsizetype colon = display.lastIndexOf(u':');
    if (const qsizetype dot = display.indexOf(u'.', colon + 1); colon >= 0 && dot > colon)
        display.truncate(dot);
    for (QChar& c : display)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-')
            c = u'_';
    return folder + "/Ludora.display-mode" + (display.isEmpty() ? QString() : "." + display);
}

} // namespace

bool DisplayModeRecord::Write(const ScreenMode& mode) {
    const QString path = RecordPath();
    if (path.isEmpty())
        return false;
    // Written whole or not at all: a half record would restore a wrong mode.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Whatever the umask: a record others may write is not trusted.
    fchmod(file.handle(), S_IRUSR | S_IWUSR);
    file.write(QByteArray::number(mode.width) + ' ' + QByteArray::number(mode.height) + ' ' +
               QByteArray::number(mode.refreshHz) + '\n');
    return file.commit();
}

DisplayModeRecord::Content DisplayModeRecord::Inspect() {
    const QString path = RecordPath();
    if (path.isEmpty())
        return {};
    // Whatever sits at the name, a link, a FIFO or a device, must neither be
    // followed nor block the start (or the session's restore) for good.
    const UniqueFd fd(
        open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid())
        return {errno == ENOENT ? State::Absent : State::Bad, {}};
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxRecordSize)
        return {State::Bad, {}};
    // Another user's hand, or one that could have been, picks the mode.
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {State::Bad, {}};
    char text[MaxRecordSize + 1];
    size_t length = 0;
    while (length < sizeof text) {
        const ssize_t got = read(fd.Get(), text + length, sizeof text - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {State::Bad, {}};
        if (got == 0)
            break;
        length += static_cast<size_t>(got);
    }
    // Grown since the check: not what Write() leaves.
    if (length > MaxRecordSize)
        return {State::Bad, {}};
    const std::optional<ScreenMode> mode = ParseRecord(QByteArray(text, static_cast<qsizetype>(length)));
    if (!mode)
        return {State::Bad, {}};
    return {State::Valid, *mode};
}

std::optional<ScreenMode> DisplayModeRecord::Read() {
    const Content content = Inspect();
    if (content.state != State::Valid)
        return std::nullopt;
    return content.mode;
}

std::optional<ScreenMode> DisplayModeRecord::ParseRecord(const QByteArray& text) {
    // Exactly what Write() makes: three decimal numbers, one line.
    if (!text.endsWith('\n') || text.count('\n') != 1)
        return std::nullopt;
    const QList<QByteArray> fields = text.chopped(1).split(' ');
    if (fields.size() != 3)
        return std::nullopt;
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QByteArray& field = fields[i];
        if (field.isEmpty() || field.size() > 5 ||
            !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        values[i] = field.toInt();
    }
    // X sizes end at 32767; no display refreshes a thousand times a second.
    if (values[0] <= 0 || values[0] > 32767 || values[1] <= 0 || values[1] > 32767 || values[2] > 1000)
        return std::nullopt;
    return ScreenMode{values[0], values[1], values[2]};
}

void DisplayModeRecord::Remove() {
    const QString path = RecordPath();
    if (!path.isEmpty())
        QFile::remove(path);
}

QString DisplayModeRecord::Path() {
    return RecordPath();
}

bool DisplayModeRecord::SetAside() {
    const QString path = RecordPath();
    if (path.isEmpty())
        return false;
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(path + ".bad");
    if (rename(from.constData(), to.constData()) == 0)
        return true;
    // An earlier bad record in the way (a folder that is not empty, or a
    // file where a folder goes): the newer one is the one to keep.
    if (errno == EEXIST || errno == ENOTEMPTY || errno == ENOTDIR || errno == EISDIR) {
        RemoveFolderTree(path + ".bad");
        if (rename(from.constData(), to.constData()) == 0)
            return true;
    }
    return false;
}

} // namespace ludora::platform
