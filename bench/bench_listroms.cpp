// Showing a system's games in the real front end, from a key sent through the
// X server to the window repainted and the process idle, against a bare C
// listing (one pass per mask, case-folded match, sort) of the same folder in
// the same run.
//   bench_listroms [path of Ludora]

#include "bench/FrontEndRun.h"
#include "tests/support/FormFixture.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

using namespace ludora::bench;

namespace {

constexpr double Target = 1.5;
// Judged on the fastest tenth of each side's runs, not the median. A host that
// delays waking an idle virtual CPU (3 ms pauses were traced here) only ever
// adds time, and it hits the front end, which hands each key from process to
// process, many times per run while the one-thread C loop never waits. The
// medians are printed as well.
constexpr double Fastest = 0.1;

} // namespace

int main(int argc, char** argv) {
    using namespace ludora::test;
    const QString exe = FrontEndPath(argc, argv, LUDORA_EXE_PATH);
    const Stage stage;
    if (!stage.Ready())
        return 1;
    Display* d = stage.display();
    struct Size {
        int files;
        unsigned long key; // from the empty first system to this one
        QString folder;
        int reps;
    };
    QList<Size> sizes = {{10000, XK_Down, stage.Path("roms10000"), 31}, {100000, XK_End, stage.Path("roms100000"), 15}};
    QList<SystemRow> systems = {{"A empty", "*.smc;*.sfc;*.zip", "true", "/", stage.Path("empty") + "/"}};
    QDir().mkpath(stage.Path("empty"));
    for (const Size& s : sizes) {
        if (!MakeRomFolder(s.folder, s.files, static_cast<unsigned>(s.files))) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(s.folder));
            return 1;
        }
        systems.append({QString("B %1 files").arg(s.files), "*.smc;*.sfc;*.zip", "true", "/", s.folder + "/"});
    }
    MakeDatabase(stage.Path("data.fdb"), ConfigRow{}, systems);

    FrontEnd frontEnd(exe, stage.Folder());
    const std::unique_ptr<RepaintWatch> started = StartWatched(frontEnd, d);
    if (!started)
        return 1;
    RepaintWatch& watch = *started;

    std::printf("front end: %s\n", qPrintable(exe));
    std::printf("key to window repainted and idle, against the C baseline on the same folder, runs taken in turn;\n"
                "fastest tenth of the runs (medians in brackets)\n");
    int failed = 0;
    for (const Size& s : sizes) {
        // First visit: warms the caches and shows what every later visit must show.
        if (watch.KeysToIdle({s.key}) < 0 || watch.KeysToIdle({XK_Home}) < 0) {
            std::fprintf(stderr, "the front end did not repaint\n");
            return 1;
        }
        watch.KeysToIdle({s.key});
        const std::vector<unsigned char> shown = watch.Snapshot();
        watch.KeysToIdle({XK_Home});
        std::vector<double> ours, base;
        long listed = 0;
        for (int rep = 0; rep < s.reps; ++rep) {
            const double ms = watch.KeysToIdle({s.key});
            if (ms < 0 || watch.Snapshot() != shown) {
                std::fprintf(stderr, "%d files: the window did not show the games\n", s.files);
                return 1;
            }
            ours.push_back(ms);
            watch.KeysToIdle({XK_Home});
            base.push_back(TimeBaseline(s.folder, &listed));
        }
        const double o = Quantile(ours, Fastest), b = Quantile(base, Fastest), ratio = o / b;
        const double om = Median(ours), bm = Median(base);
        std::printf("%6d files, %6ld listed: front end %6.2f ms (%.2f), C baseline %6.2f ms (%.2f), ratio %.2f (%.2f) "
                    "(target <= %.1f) %s\n",
                    s.files, listed, o, om, b, bm, ratio, om / bm, Target, ratio <= Target ? "ok" : "OVER");
        std::fflush(stdout);
        failed += ratio > Target;
    }
    frontEnd.Stop();
    return failed ? 2 : 0;
}
