/*
 * Builds the test emulator's log as NUL-terminated key and value fields, and writes each batch
 * with WriteAll. WriteStartRecords truncates the file and closes its pairs with an end key and an
 * empty value, while AppendRecord adds one pair at the end. Every call opens, writes, syncs and
 * closes, so no descriptor outlives a call.
 */
#include "tools/testemu/TestEmuLogWriter.h"

#include <fcntl.h>
#include <unistd.h>

namespace ludora::testemu {

namespace {

bool WriteAll(const QByteArray& path, const QByteArray& bytes, int flags) {
    if (path.isEmpty())
        return false;
    // Owner-only permissions; O_CLOEXEC keeps the descriptor out of programs the emulator spawns.
    const int fd = open(path.constData(), flags | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    // A test may kill us right after reading: the record must be on disk.
    const bool ok = done == bytes.size() && fsync(fd) == 0;
    close(fd);
    return ok;
}

void AppendField(QByteArray& out, const QByteArray& field) {
    out.append(field);
    out.append('\0');
}

} // namespace

bool WriteStartRecords(const QByteArray& path, const QList<QPair<QByteArray, QByteArray>>& records) {
    QByteArray bytes;
    for (const auto& [key, value] : records) {
        AppendField(bytes, key);
        AppendField(bytes, value);
    }
    AppendField(bytes, "end");
    AppendField(bytes, {});
    return WriteAll(path, bytes, O_CREAT | O_TRUNC);
}

bool AppendRecord(const QByteArray& path, const QByteArray& key, const QByteArray& value) {
    QByteArray bytes;
    AppendField(bytes, key);
    AppendField(bytes, value);
    return WriteAll(path, bytes, O_CREAT | O_APPEND);
}

} // namespace ludora::testemu
