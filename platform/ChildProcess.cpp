#include "platform/ChildProcess.h"

#include "platform/FileNames.h"
#include "platform/ProcessWindows.h"
#include "platform/TerminationSignals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ludora::platform {

struct ChildProcess::State {
    pid_t pid = 0;
    QString program;
    // Held while reaping and while signalling: as long as the leader is not
    // reaped, its pid (and so the group id) cannot be given to anyone else.
    std::mutex mutex;
    std::atomic<bool> reaped = false;
};

namespace {

// RAII for the spawn attribute objects; they own memory in glibc.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool ok = false;

    SpawnSetup() {
        if (posix_spawn_file_actions_init(&actions) != 0)
            return;
        if (posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        ok = true;
    }
    ~SpawnSetup() {
        if (!ok)
            return;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

bool Prepare(SpawnSetup& setup, const QByteArray& workingDir) {
    if (!setup.ok)
        return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // Ignored signals and the mask survive exec; the emulator must not
    // inherit ours (a front end ignoring SIGPIPE, say).
    const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    auto* actions = &setup.actions;
    return posix_spawnattr_setflags(&setup.attributes, flags) == 0 &&
           posix_spawnattr_setsigmask(&setup.attributes, &none) == 0 &&
           posix_spawnattr_setsigdefault(&setup.attributes, &all) == 0 &&
           posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(actions, 1, 2) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(actions, 3) == 0 &&
           posix_spawn_file_actions_addchdir_np(actions, workingDir.constData()) == 0;
}

// Whether a process of the group is alive. A member that has ended but is
// not yet collected by its parent (a zombie) counts as gone: it will never
// act again, and a subreaper above us may collect it at its leisure.
// Whether process pid is alive (not a zombie) and in group.
bool LiveInGroup(const QString& pid, pid_t group) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    // After the command name: state, parent, group.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 2 && fields[2].toInt() == group && fields[0] != "Z" && fields[0] != "X";
}

bool GroupHasLiveMember(pid_t group) {
    if (kill(-group, 0) != 0)
        return errno == EPERM;
    // Asked every poll while an emulator runs: the leader alive answers it
    // without reading every process.
    if (LiveInGroup(QString::number(group), group))
        return true;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        entry.toInt(&ok);
        if (ok && LiveInGroup(entry, group))
            return true;
    }
    return false;
}

} // namespace

ChildProcess::~ChildProcess() = default;
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

bool ChildProcess::Start(const QStringList& arguments, const QString& workingDir, int* error) {
    Release();
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (arguments.isEmpty() || arguments.front().isEmpty())
        return fail(EINVAL);
    if (workingDir.isEmpty())
        return fail(ENOENT);

    std::vector<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString& argument : arguments)
        bytes.push_back(EncodeFileName(argument));
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!Prepare(setup, EncodeFileName(workingDir)))
        return fail(ENOMEM);
    // glibc reports a failed chdir or exec as the return value and has
    // already reaped that child; a zero return means the program runs.
    pid_t pid = 0;
    if (const int spawnError =
            posix_spawnp(&pid, argv.front(), &setup.actions, &setup.attributes, argv.data(), environ);
        spawnError != 0)
        return fail(spawnError);

    auto state = std::make_shared<State>();
    state->pid = pid;
    state->program = arguments.front();
    try {
        std::thread([state] {
            siginfo_t info{};
            // Wait without reaping first, so the reap itself happens under the
            // lock that TerminateGroup takes before signalling.
            while (waitid(P_PID, state->pid, &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            std::lock_guard lock(state->mutex);
            while (waitpid(state->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            state->reaped = true;
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper it would turn into a zombie; better not to run it.
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return fail(EAGAIN);
    }
    m_state = std::move(state);
    return true;
}

pid_t ChildProcess::ProcessId() const {
    return m_state ? m_state->pid : 0;
}

bool ChildProcess::Valid() const {
    return m_state != nullptr;
}

bool ChildProcess::TerminateGroup() {
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    const pid_t group = m_state->pid;
    // Once the leader is reaped only a group that still exists keeps the id
    // from being reused; signal it only then.
    if (m_state->reaped && kill(-group, 0) != 0)
        return false;
    return kill(-group, SIGKILL) == 0;
}

bool ChildProcess::GroupAlive() const {
    if (!m_state)
        return false;
    std::lock_guard lock(m_state->mutex);
    // Unreaped, the leader keeps the group id ours; once it is reaped, only
    // a member does, and without one the id may already be someone else's.
    if (m_state->reaped && kill(-m_state->pid, 0) != 0)
        return false;
    return GroupHasLiveMember(m_state->pid);
}

ChildProcess::CloseResult ChildProcess::Close(CloseMode mode, int boundMs, int graceMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    auto result = [&elapsed](Ending ending) { return CloseResult{ending, elapsed.elapsed()}; };
    if (!m_state || !GroupAlive())
        return result(Ending::NotRunning);
    const pid_t group = m_state->pid;
    if (mode == CloseMode::ByWindows && !TerminationSignals::Requested()) {
        bool ended;
        {
            // While the leader is unreaped its pid, and so the group id, stays
            // ours; once reaped, only a live member keeps the id taken.
            std::lock_guard lock(m_state->mutex);
            if (m_state->reaped && kill(-group, 0) != 0)
                return result(Ending::NotRunning);
            ended = ProcessWindows::CloseWindowsUntilEnded([group](pid_t owner) { return getpgid(owner) == group; },
                                                           [group] { return GroupHasLiveMember(group); }, boundMs,
                                                           1000, &TerminationSignals::Requested);
        }
        if (ended)
            return result(Ending::ByWindows);
    }
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->reaped && kill(-group, 0) != 0)
            return result(Ending::NotRunning);
        kill(-group, SIGTERM);
    }
    QElapsedTimer grace;
    grace.start();
    while (grace.elapsed() < graceMs) {
        if (!GroupAlive())
            return result(Ending::BySigterm);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!GroupAlive())
        return result(Ending::BySigterm);
    TerminateGroup();
    return result(Ending::BySigkill);
}

QString ChildProcess::Program() const {
    return m_state ? m_state->program : QString();
}

void ChildProcess::Release() {
    m_state.reset();
}

bool ChildProcess::HasExited() const {
    return m_state && m_state->reaped;
}

} // namespace ludora::platform
