/*
 * Reads the test emulator's log, a run of NUL-terminated fields alternating key and value that
 * grows as the emulator writes. Parse yields a record only once the end key is present, and
 * ReadTestEmuLog rereads the whole file every 20 ms until that holds or waitMs runs out.
 */
#include "tests/support/TestEmuLog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace ludora::test {

namespace {

std::optional<TestEmuLog> Parse(const QByteArray& bytes) {
    const QList<QByteArray> fields = bytes.split('\0');
    TestEmuLog log;
    bool complete = false;
    // The last piece is whatever follows the final terminator: a field still
    // being written, never a finished one.
    for (qsizetype i = 0; i + 2 < fields.size(); i += 2) {
        // For example, pid\0 42\0 splits into pid, 42 and an empty tail, so i = 0 is read. A
        // half-written pid\0 4 splits into two pieces and its pair is skipped.
        const QByteArray& key = fields[i];
        const QByteArray& value = fields[i + 1];
        // Repeated arg, closed and refused keys append, a repeated pid or child overwrites,
        // unknown keys are ignored, and the values of end and term are not read.
        if (key == "pid")
            log.pid = value.toInt();
        else if (key == "cwd")
            log.cwd = value;
        else if (key == "arg")
            log.args.append(value);
        else if (key == "child")
            log.childPid = value.toInt();
        else if (key == "end")
            complete = true;
        else if (key == "closed")
            log.closedWindows.append(value.toULong());
        else if (key == "refused")
            log.refusedWindows.append(value.toULong());
        else if (key == "term")
            log.leftOnSigterm = true;
    }
    // Records after end still count, because the whole file is parsed each time.
    if (!complete)
        return std::nullopt;
    return log;
}

} // namespace

std::optional<TestEmuLog> ReadTestEmuLog(const QString& path, int waitMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QFile file(path);
        // A file that does not exist yet is treated like one still missing its end record.
        if (file.open(QIODevice::ReadOnly)) {
            if (auto log = Parse(file.readAll()))
                return log;
        }
        // With waitMs 0 or less, exactly one read is made.
        if (timer.elapsed() >= waitMs)
            return std::nullopt;
        QThread::msleep(20);
    }
}

} // namespace ludora::test
