// What is seen at power-on: from the process start to the splash mapped, and
// to the main window mapped (less the splash's 3000 ms), each against a bare
// Qt Widgets program that only shows a frameless window of the splash's size,
// started in turn with the front end in the same run. Map events are taken
// from the X server as they come, not polled.
//   bench_splash [path of Ludora]

#include "bench/FrontEndRun.h"
#include "tests/support/FormFixture.h"

#include "platform/XErrorTrap.h"
#include "platform/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <csignal>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

using namespace ludora::bench;

namespace {

constexpr int Runs = 11;
constexpr double SplashMs = 3000.0;
constexpr double SplashTarget = 1.2;
constexpr double MainTarget = 1.2;
constexpr double MainSlackMs = 30.0;
constexpr int Systems = 21;
constexpr int Files = 10000;

// Top-level windows mapped on the X server, with their owners' pids and titles.
class MapWatch {
public:
    explicit MapWatch(Display* d) : m_display(d) {
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        XSync(d, False);
    }
    ~MapWatch() {
        XSelectInput(m_display, DefaultRootWindow(m_display), NoEventMask);
        XSync(m_display, False);
    }

    // Forgets the maps of earlier runs.
    void Drain() {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent ev;
            XNextEvent(m_display, &ev);
        }
    }

    // Waits for pid to map a window titled title; false on time-out or when
    // the process ended first. cpuMs gets the CPU time the process had used
    // by then: on a busy machine it shows the work itself, without the waits.
    bool WaitForMap(pid_t pid, const char* title, int timeoutMs, Clock::time_point* when, double* cpuMs) {
        clockid_t cpuClock{};
        const bool hasCpuClock = clock_getcpuclockid(pid, &cpuClock) == 0;
        const auto t0 = Clock::now();
        pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
        while (Ms(Clock::now() - t0) < timeoutMs) {
            while (XPending(m_display)) {
                XEvent ev;
                XNextEvent(m_display, &ev);
                if (ev.type != MapNotify)
                    continue;
                const auto at = Clock::now();
                timespec cpu{};
                if (!hasCpuClock || clock_gettime(cpuClock, &cpu) != 0)
                    cpu = {};
                if (Owner(ev.xmap.window) == pid && Title(ev.xmap.window) == title) {
                    *when = at;
                    *cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
                    return true;
                }
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            poll(&pfd, 1, 10);
        }
        return false;
    }

private:
    pid_t Owner(Window w) {
        ludora::platform::XErrorTrap trap(m_display);
        const auto pid = ludora::platform::ReadListProperty(m_display, w,
                                                            XInternAtom(m_display, "_NET_WM_PID", False), XA_CARDINAL);
        return pid && pid->size() == 1 ? static_cast<pid_t>(pid->front()) : 0;
    }

    std::string Title(Window w) {
        ludora::platform::XErrorTrap trap(m_display);
        char* name = nullptr;
        std::string title;
        if (XFetchName(m_display, w, &name) && name)
            title = name;
        if (name)
            XFree(name);
        return title;
    }

    Display* m_display;
};

// The bare program: spawned, its window's map awaited, reaped when it ends.
bool TimeBare(MapWatch& watch, const char* exe, double* ms, double* cpuMs) {
    std::string program = exe;
    char* argv[] = {program.data(), nullptr};
    watch.Drain();
    pid_t pid = -1;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, exe, nullptr, nullptr, argv, environ) != 0)
        return false;
    Clock::time_point mapped;
    const bool shown = watch.WaitForMap(pid, "BareWindow", 20000, &mapped, cpuMs);
    kill(pid, SIGTERM);
    int waited = 0;
    for (; waited < 5000 && waitpid(pid, nullptr, WNOHANG) == 0; waited += 5)
        usleep(5000);
    if (waited >= 5000) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    *ms = Ms(mapped - t0);
    return shown;
}

bool TimeFrontEnd(MapWatch& watch, FrontEnd& frontEnd, double* splashMs, double* mainMs, double* splashCpuMs) {
    watch.Drain();
    const auto t0 = Clock::now();
    if (!frontEnd.Start())
        return false;
    Clock::time_point splashAt, mainAt;
    double mainCpuMs = 0;
    if (!watch.WaitForMap(frontEnd.Pid(), "FrmSplash", 20000, &splashAt, splashCpuMs) ||
        !watch.WaitForMap(frontEnd.Pid(), "Ludora - Quillmere", 20000, &mainAt, &mainCpuMs))
        return false;
    *splashMs = Ms(splashAt - t0);
    *mainMs = Ms(mainAt - t0) - SplashMs;
    frontEnd.Stop();
    return true;
}

void Row(const char* what, const std::vector<double>& v) {
    std::printf("  %-34s", what);
    for (double x : v)
        std::printf(" %6.1f", x);
    std::printf("   median %6.1f ms\n", Median(v));
}

} // namespace

int main(int argc, char** argv) {
    using namespace ludora::test;
    const QString exe = FrontEndPath(argc, argv, LUDORA_EXE_PATH);
    const Stage stage;
    if (!stage.Ready())
        return 1;
    const QString roms = stage.Path("roms");
    if (!MakeRomFolder(roms, Files, 7))
        return 1;
    QList<SystemRow> systems;
    for (int i = 0; i < Systems; ++i)
        systems.append(
            {QString("System %1").arg(i + 1, 2, 10, QChar('0')), "*.smc;*.sfc;*.zip", "true", "/", roms + "/"});
    MakeDatabase(stage.Path("data.fdb"), ConfigRow{}, systems);

    // Copied once and written out before any run: a fresh copy of the
    // executable for each start would have its write-back compete with it.
    FrontEnd frontEnd(exe, stage.Folder());
    sync();
    MapWatch watch(stage.display());
    std::vector<double> bare, splash, main, bareCpu, splashCpu;
    // One untimed round first: the files and the X server are warm for both alike.
    for (int run = -1; run < Runs; ++run) {
        double b = 0, s = 0, m = 0, bc = 0, sc = 0;
        // Taken in turn, each going first every other round.
        const bool bareFirst = run % 2 == 0;
        if (bareFirst && !TimeBare(watch, BARE_WINDOW_PATH, &b, &bc)) {
            std::fprintf(stderr, "run %d: the bare window did not show\n", run + 1);
            return 1;
        }
        if (!TimeFrontEnd(watch, frontEnd, &s, &m, &sc)) {
            std::fprintf(stderr, "run %d: the splash or the main window did not show\n", run + 1);
            return 1;
        }
        if (!bareFirst && !TimeBare(watch, BARE_WINDOW_PATH, &b, &bc)) {
            std::fprintf(stderr, "run %d: the bare window did not show\n", run + 1);
            return 1;
        }
        if (run < 0)
            continue;
        bare.push_back(b);
        splash.push_back(s);
        main.push_back(m);
        bareCpu.push_back(bc);
        splashCpu.push_back(sc);
    }

    const double bareMs = Median(bare), splashMs = Median(splash), mainMs = Median(main);
    const double splashRatio = splashMs / bareMs;
    const double mainLimit = MainTarget * bareMs + MainSlackMs;
    const bool splashOk = splashRatio <= SplashTarget, mainOk = mainMs <= mainLimit;
    std::printf("front end: %s\n", qPrintable(exe));
    std::printf("%d runs, %d systems, first of %d files, display mode 1920 x 1200 -> 1024 x 768\n", Runs, Systems,
                Files);
    Row("bare window mapped", bare);
    Row("splash mapped", splash);
    Row("main window mapped, less 3000 ms", main);
    Row("CPU time by the bare window's map", bareCpu);
    Row("CPU time by the splash's map", splashCpu);
    std::printf("process start to splash mapped: median %.1f ms, bare window %.1f ms, ratio %.2f (target <= %.1f) %s\n",
                splashMs, bareMs, splashRatio, SplashTarget, splashOk ? "ok" : "OVER");
    std::printf("process start to main window, less %.0f ms: median %.1f ms, %.1f x bare + %.0f ms = %.1f ms, "
                "ratio %.2f %s\n",
                SplashMs, mainMs, MainTarget, MainSlackMs, mainLimit, mainMs / mainLimit, mainOk ? "ok" : "OVER");
    return splashOk && mainOk ? 0 : 2;
}
