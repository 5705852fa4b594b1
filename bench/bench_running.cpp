// What a running game costs the front end: a real front end starts a game of
// the test emulator by its keys and then sits for 30 s while the game runs,
// nothing pressed. Printed: the front end's CPU share (all its threads), and,
// over a second 30 s traced from outside, the X connections it opened and
// its system calls per second.
//
//   bench_running [path/to/Ludora]

#include "bench/FrontEndRun.h"
#include "tests/support/ConfigDatabase.h"
#include "tests/support/TestEmuLog.h"

#include <QDir>
#include <QFile>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr int WindowSeconds = 30;

// CPU time of every thread of pid so far, in nanoseconds.
double CpuNs(pid_t pid) {
    double total = 0;
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + "/" + task + "/schedstat");
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toDouble();
    }
    return total;
}

void Type(Display* d, KeySym key) {
    const KeyCode code = XKeysymToKeycode(d, key);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(300ms);
}

struct Trace {
    long calls = 0;
    long xConnections = 0;
};

// Attaches strace to pid (its threads and children) for seconds and counts
// the calls the front end's own threads made.
bool TraceFor(pid_t pid, int seconds, const QString& file, Trace* out) {
    const std::string path = QFile::encodeName(file).toStdString();
    const std::string target = std::to_string(pid);
    char* argv[] = {const_cast<char*>("strace"), const_cast<char*>("-f"),     const_cast<char*>("-qq"),
                    const_cast<char*>("-o"),     const_cast<char*>(path.c_str()), const_cast<char*>("-p"),
                    const_cast<char*>(target.c_str()), nullptr};
    pid_t tracer = -1;
    if (posix_spawnp(&tracer, "strace", nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot run strace (apt-get install strace)\n");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    kill(tracer, SIGINT);
    int status = 0;
    waitpid(tracer, &status, 0);
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return false;
    // Threads of the front end only: not the emulator, which strace follows too.
    QList<QByteArray> ours;
    for (const QString& task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ours << task.toUtf8();
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        const QByteArray who = line.left(line.indexOf(' '));
        if (!ours.contains(who))
            continue;
        const QByteArray rest = line.mid(who.size()).trimmed();
        // A call split by another thread's is counted at its start.
        if (rest.startsWith("---") || rest.startsWith("+++") || rest.startsWith("<..."))
            continue;
        ++out->calls;
        if (rest.startsWith("connect(") && rest.contains("X11-unix"))
            ++out->xConnections;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    ludora::bench::Stage stage;
    if (!stage.Ready())
        return 1;
    const QString roms = stage.Path("roms/");
    QDir().mkpath(roms);
    QFile game(roms + "game.smc");
    if (!game.open(QIODevice::WriteOnly))
        return 1;
    game.close();
    const QString emuLog = stage.Path("emu.log");
    qputenv("LUDORA_TESTEMU_LOG", QFile::encodeName(emuLog));
    try {
        ludora::test::MakeDatabase(stage.Path("data.fdb"), ludora::test::ConfigRow{},
                                   {{"Emu", "*.smc", "\"" + QStringLiteral(LUDORA_TESTEMU_PATH) + "\"", roms, roms, 1}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 1;
    }
    ludora::bench::FrontEnd frontEnd(ludora::bench::FrontEndPath(argc, argv, LUDORA_EXE_PATH), stage.Folder());
    if (!ludora::bench::StartFocused(frontEnd, stage.display()))
        return 1;
    Type(stage.display(), XK_Return);
    Type(stage.display(), XK_Return);
    const auto started = ludora::test::ReadTestEmuLog(emuLog, 15000);
    if (!started) {
        std::fprintf(stderr, "the game did not start\n");
        return 1;
    }
    if (!ludora::bench::WaitForWindow(stage.display(), started->pid, "game.smc", 15000, nullptr)) {
        std::fprintf(stderr, "the game's window did not show\n");
        return 1;
    }
    // The handover's first moments are not what is measured.
    std::this_thread::sleep_for(1s);

    const pid_t pid = frontEnd.Pid();
    const double before = CpuNs(pid);
    const auto t0 = ludora::bench::Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(WindowSeconds));
    const double cpu = (CpuNs(pid) - before) / (ludora::bench::Ms(ludora::bench::Clock::now() - t0) * 1e6) * 100;

    Trace trace;
    if (!TraceFor(pid, WindowSeconds, stage.Path("strace.log"), &trace))
        return 1;
    std::printf("game running, nothing pressed, no stick plugged:\n");
    std::printf("  front end CPU            %.3f %% of a core over %d s\n", cpu, WindowSeconds);
    std::printf("  X connections opened     %ld in %d s (traced)\n", trace.xConnections, WindowSeconds);
    std::printf("  system calls             %.1f per second (traced)\n",
                static_cast<double>(trace.calls) / WindowSeconds);
    kill(started->pid, SIGKILL);
    frontEnd.Stop();
    // Targets: at most 0.3 % of a core, and no X connection once it runs.
    const bool met = cpu <= 0.3 && trace.xConnections == 0;
    std::printf("target (<= 0.3 %%, no X connection): %s\n", met ? "met" : "over");
    return met ? 0 : 2;
}
