/*
 * Captures a started program's output in a file. Begin creates a fresh file under a temporary
 * name, renames it over the target, and starts a detached thread that copies a pipe into it,
 * returning the pipe's write end. Copy keeps up to maxBytes, then goes on reading and dropping the
 * rest, writing one note when it first cuts. The thread owns the read end and the file and closes
 * both when the pipe reaches end of file.
 */
#include "platform/OutputLog.h"

#include "platform/FileNames.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ludora::platform {

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Until every writer has closed the pipe: the program and whatever it
// started that kept its output.
void Copy(UniqueFd pipe, UniqueFd file, qint64 maxBytes) {
    char buffer[16384];
    qint64 kept = 0;
    bool cut = false;
    for (;;) {
        const ssize_t got = read(pipe.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (kept < maxBytes) {
            // Example: with maxBytes 1048576, kept 1048000 and got 16384, take is 576; the
            // remaining bytes go unwritten and the note follows.
            const size_t take = static_cast<size_t>(std::min<qint64>(got, maxBytes - kept));
            // A failed write sets kept to maxBytes, so everything read after it is dropped.
            kept = WriteAll(file.Get(), buffer, take) ? kept + static_cast<qint64>(take) : maxBytes;
            if (take == static_cast<size_t>(got))
                continue;
        }
        if (!cut) {
            cut = true;
            const QByteArray note = "\n[Ludora: the rest of the output was dropped after " +
                                    QByteArray::number(maxBytes) + " bytes]\n";
            WriteAll(file.Get(), note.constData(), static_cast<size_t>(note.size()));
        }
    }
}

} // namespace

UniqueFd OutputLog::Begin(const QString& path, qint64 maxBytes) {
    const QByteArray target = EncodeFileName(path);
    const QByteArray fresh = target + ".new";
    // Never through a link someone put in its place.
    UniqueFd file(open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.Valid())
        return UniqueFd();
    if (rename(fresh.constData(), target.constData()) != 0) {
        unlink(fresh.constData());
        return UniqueFd();
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return UniqueFd();
    UniqueFd reader(ends[0]);
    UniqueFd writer(ends[1]);
    try {
        // The read end and the file move into the thread; Copy ends only after the returned writer
        // and every copy the program inherited are closed.
        std::thread(Copy, std::move(reader), std::move(file), maxBytes).detach();
    } catch (const std::system_error&) {
        return UniqueFd();
    }
    return writer;
}

} // namespace ludora::platform
