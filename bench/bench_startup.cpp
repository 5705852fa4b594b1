// Start-up of the real front end as a user sees it: from the splash being
// viewable to the main window being viewable, less the splash's 3000 ms, with
// the display mode changed from 1920 x 1200 to 1024 x 768 on the way.
//   bench_startup [path of Ludora]

#include "bench/FrontEndRun.h"
#include "tests/support/FormFixture.h"

#include <QDir>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>

using namespace ludora::bench;

namespace {

// Times, over seven fresh starts, how long the front end takes from mapping its splash to mapping
// its main window, with 21 systems over a folder of 10000 files. Each run spawns the program,
// waits for both windows by pid and title, checks that the display mode is 1024 x 768 while it
// runs and 1920 wide again after Stop, then stops it. The median after-splash time is compared
// with 100 ms. The program exits with 1 on any failed start, window or mode, with 2 when over
// target and with 0 otherwise.
constexpr int Runs = 7;
constexpr double SplashMs = 3000.0;
constexpr double TargetMs = 100.0;
constexpr int Systems = 21;
constexpr int Files = 10000;

// The root window's size follows the display mode, so it shows whether the front end switched the
// mode.
void RootSize(Display* d, int& w, int& h) {
    XWindowAttributes attrs;
    XGetWindowAttributes(d, DefaultRootWindow(d), &attrs);
    w = attrs.width;
    h = attrs.height;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ludora::test;
    const QString exe = FrontEndPath(argc, argv, LUDORA_EXE_PATH);
    const Stage stage;
    if (!stage.Ready())
        return 1;
    Display* d = stage.display();
    const QString roms = stage.Path("roms");
    if (!MakeRomFolder(roms, Files, 7))
        return 1;
    QList<SystemRow> systems;
    for (int i = 0; i < Systems; ++i)
        systems.append(
            {QString("System %1").arg(i + 1, 2, 10, QChar('0')), "*.smc;*.sfc;*.zip", "true", "/", roms + "/"});
    MakeDatabase(stage.Path("data.fdb"), ConfigRow{}, systems);

    std::vector<double> afterSplash, fromSpawn;
    for (int run = 0; run < Runs; ++run) {
        FrontEnd frontEnd(exe, stage.Folder());
        const auto t0 = Clock::now();
        if (!frontEnd.Start()) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(exe));
            return 1;
        }
        Clock::time_point splashAt, mainAt;
        if (!WaitForWindow(d, frontEnd.Pid(), "FrmSplash", 20000, &splashAt) ||
            !WaitForWindow(d, frontEnd.Pid(), "Ludora - Quillmere", 20000, &mainAt)) {
            std::fprintf(stderr, "run %d: the splash or the main window did not show\n", run + 1);
            return 1;
        }
        int w, h;
        RootSize(d, w, h);
        if (w != 1024 || h != 768) {
            std::fprintf(stderr, "run %d: the display mode is %d x %d, not 1024 x 768\n", run + 1, w, h);
            return 1;
        }
        // Both times drop the splash's fixed 3000 ms: a splash at 400 ms and a main window at 3450
        // ms give 3450 - 400 - 3000 = 50 ms.
        afterSplash.push_back(Ms(mainAt - splashAt) - SplashMs);
        fromSpawn.push_back(Ms(mainAt - t0) - SplashMs);
        frontEnd.Stop();
        // Only the width is checked, and a mode not given back is reported without failing the
        // run.
        RootSize(d, w, h);
        if (w != 1920)
            std::fprintf(stderr, "run %d: the display mode was not given back\n", run + 1);
    }

    const double m = Median(afterSplash);
    std::printf("front end: %s\n", qPrintable(exe));
    std::printf("%d runs, %d systems, first of %d files, display mode 1920 x 1200 -> 1024 x 768\n", Runs, Systems,
                Files);
    std::printf("main window viewable after the splash's %.0f ms: median %.1f ms (min %.1f, max %.1f), "
                "ratio to %.0f ms %.2f %s\n",
                SplashMs, m, *std::min_element(afterSplash.begin(), afterSplash.end()),
                *std::max_element(afterSplash.begin(), afterSplash.end()), TargetMs, m / TargetMs,
                m <= TargetMs ? "ok" : "OVER");
    // Printed only; the verdict rests on the after-splash median.
    std::printf("process start to main window, less %.0f ms: median %.1f ms\n", SplashMs, Median(fromSpawn));
    // 2 keeps a slow start apart from a failure, which exits with 1.
    return m <= TargetMs ? 0 : 2;
}
