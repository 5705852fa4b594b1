// A held stick over huge folders: 20 Down keys sent at once through the X
// server to the real front end, 21 systems over 100,000-file folders, until
// the window shows the twentieth system down and the process is idle;
// against a single Down between two such systems, in the same run.
//   bench_keydown [path of Ludora]

#include "bench/FrontEndRun.h"
#include "tests/support/FormFixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

using namespace ludora::bench;

namespace {

constexpr int Systems = 21;
constexpr int Files = 100000;
constexpr int Runs = 5;
constexpr double Target = 1.5;

} // namespace

int main(int argc, char** argv) {
    using namespace ludora::test;
    const QString exe = FrontEndPath(argc, argv, LUDORA_EXE_PATH);
    const Stage stage;
    if (!stage.Ready())
        return 1;
    Display* d = stage.display();
    // Neighbours differ, so the window shows which one it landed on.
    const QString folders[] = {stage.Path("roms0"), stage.Path("roms1")};
    for (int i = 0; i < 2; ++i) {
        if (!MakeRomFolder(folders[i], Files, 100 + i)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folders[i]));
            return 1;
        }
    }
    QList<SystemRow> systems;
    for (int i = 0; i < Systems; ++i)
        systems.append({QString("System %1").arg(i + 1, 2, 10, QChar('0')), "*.smc;*.sfc;*.zip", "true", "/",
                        folders[i % 2] + "/"});
    MakeDatabase(stage.Path("data.fdb"), ConfigRow{}, systems);

    FrontEnd frontEnd(exe, stage.Folder());
    const std::unique_ptr<RepaintWatch> started = StartWatched(frontEnd, d);
    if (!started)
        return 1;
    RepaintWatch& watch = *started;

    // The twenty-first system as one key shows it.
    if (watch.KeysToIdle({XK_End}) < 0) {
        std::fprintf(stderr, "the front end did not repaint\n");
        return 1;
    }
    const std::vector<unsigned char> last = watch.Snapshot();
    watch.KeysToIdle({XK_Home});

    std::vector<double> single, burst, base;
    const std::vector<unsigned long> downs(Systems - 1, XK_Down);
    for (int run = 0; run < Runs; ++run) {
        const double one = watch.KeysToIdle({XK_Down});
        watch.KeysToIdle({XK_Home});
        const double all = watch.KeysToIdle(downs);
        if (one < 0 || all < 0 || watch.Snapshot() != last) {
            std::fprintf(stderr, "run %d: the window did not show the last system's games\n", run + 1);
            return 1;
        }
        single.push_back(one);
        burst.push_back(all);
        watch.KeysToIdle({XK_Home});

        base.push_back(TimeBaseline(folders[1]));
    }
    frontEnd.Stop();

    const double s = Median(single), b = Median(burst), c = Median(base);
    std::printf("front end: %s\n", qPrintable(exe));
    std::printf("%d systems over %d-file folders, %d runs, medians; key to window repainted and idle\n", Systems, Files,
                Runs);
    std::printf("one Down: %8.2f ms (C baseline listing %.2f ms, ratio %.2f)\n", s, c, s / c);
    std::printf("%d Downs at once: %8.2f ms, ratio to one Down %.2f (target <= %.1f) %s\n", Systems - 1, b, b / s,
                Target, b / s <= Target ? "ok" : "OVER");
    return b / s <= Target ? 0 : 2;
}
