#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <sys/types.h>

namespace ludora::test {

// What the test emulator recorded about itself: pid, current directory and
// arguments (after argv[0]) as raw bytes, the child it started (0 if none)
// and the X ids of its windows in the order they accepted a close request,
// or refused one (one entry per request refused), and whether it left on
// SIGTERM.
struct TestEmuLog {
    pid_t pid = 0;
    QByteArray cwd;
    QList<QByteArray> args;
    pid_t childPid = 0;
    QList<unsigned long> closedWindows;
    QList<unsigned long> refusedWindows;
    // It was asked to end by SIGTERM and left cleanly.
    bool leftOnSigterm = false;
};

// Waits up to waitMs for the emulator to finish writing its start records
// and returns them with whatever close records exist at that moment.
std::optional<TestEmuLog> ReadTestEmuLog(const QString& path, int waitMs);

} // namespace ludora::test
