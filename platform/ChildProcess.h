#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <sys/types.h>

namespace ludora::platform {

// Owner of one started process, the process group it leads and every
// descendant, also one in a session of its own. Nobody waits for the
// process, yet it never stays a zombie: a reaper thread of its own collects
// exactly this pid (children that other code owns are left alone), with or
// without a running event loop, and even after Release(). A thread follows
// the descendants while any lives; the first Start() makes this process a
// child subreaper, so a descendant whose parent ends comes to it (not to
// init) and is collected here when it ends. A descendant of this process's
// own session is taken for another part's child, never for the emulator's.
class ChildProcess {
public:
    struct State; // what the threads share; opaque
    ChildProcess() = default;
    // Does not kill: the process outlives its record, like a closed handle.
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts arguments[0] (looked up in PATH when it holds no "/") with the
    // whole list as its argument vector, each argument encoded back to the
    // exact bytes of its file name. The process gets a new session and
    // process group, workingDir as its current directory, /dev/null as
    // stdin/stdout/stderr (but see outputFd), no other descriptor, default signal handling and
    // the caller's environment. Any failure (empty list, program missing or
    // not executable, working directory empty, missing or not a folder)
    // returns false and leaves *this empty; a child that could not exec is
    // reaped before returning. A running process held before is released.
    // error, when given, receives the errno of a failed start. outputFd, when
    // given, becomes its stdout and stderr instead of /dev/null.
    bool Start(const QStringList& arguments, const QString& workingDir, int* error = nullptr, int outputFd = -1);

    // 0 when empty.
    pid_t ProcessId() const;
    // Turns readable once the leader has ended, so a caller can wait for that
    // without asking; -1 when empty or where the system has no pidfd. Owned
    // by *this.
    int LeaderEndedFd() const;
    bool Valid() const;
    // SIGKILL to the whole process group (a launcher script and what it
    // started) and every descendant, only while each still is what was
    // started, so a reused pid is never hit. False when empty or nothing was
    // left to kill.
    bool TerminateGroup();
    // How an emulator is asked to end.
    enum class CloseMode { ByWindows, Terminate };
    // How it did end.
    enum class Ending {
        NotRunning, // nothing of the group was left to close
        ByWindows,  // the group ended within the bound, its windows asked to close
        BySigterm,  // the group was gone within the grace after SIGTERM
        BySigkill,  // still there after the grace
    };
    // Why it was signalled (BySigterm, BySigkill).
    enum class Cause {
        Asked,       // the terminate way was asked for
        BoundPassed, // by windows: still running at the bound
        Leaving,     // this program got a termination signal
    };
    struct CloseResult {
        Ending ending = Ending::NotRunning;
        qint64 elapsedMs = 0;
        Cause cause = Cause::Asked;
        int windowsAsked = 0; // close requests sent
    };
    // ByWindows: the windows of the process and its descendants, topmost
    // first, are asked to close one at a time, also those that show during
    // the wait, and the close is done once all of them have ended: no window
    // left is no end (a program may be saving, or not have shown one yet).
    // What still runs after boundMs gets the terminate way. Only processes
    // still ours are looked at, so no window of another is ever asked. A termination signal to this program
    // (TerminationSignals) skips the windows, or cuts their wait short: the
    // program is leaving, so the terminate way follows at once.
    // Terminate: SIGTERM to the group and every descendant, so a program can
    // leave cleanly, then SIGKILL if any is still alive after graceMs.
    CloseResult Close(CloseMode mode, int boundMs, int graceMs = DefaultGraceMs);
    static constexpr int DefaultCloseBoundMs = 5000;
    // Long enough to write a save: mednafen and dosbox leave within 150 ms
    // of SIGTERM, but a program that flushes a memory card or a disk image
    // may need a few seconds; one that ignores SIGTERM (mgba-sdl) waits it
    // out either way.
    static constexpr int DefaultGraceMs = 3000;

    // The program as it was started (arguments[0]); empty when empty.
    QString Program() const;
    // Whether the process or any descendant is still alive (zombies do not
    // count).
    bool GroupAlive() const;
    // Whether pid is the process or a live descendant, as last followed.
    bool Owns(pid_t pid) const;

    // Forgets the process without killing it; it is still reaped when it ends.
    void Release();
    // True once the process has ended and been reaped.
    bool HasExited() const;

private:
    std::shared_ptr<State> m_state;
};

} // namespace ludora::platform
