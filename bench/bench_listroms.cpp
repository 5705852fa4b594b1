// Showing a system's games in the real front end, from a key sent through the
// X server to the window repainted and the process idle, against a bare C
// listing (one pass per mask, case-folded match, sort) of the same folder in
// the same run.
//   bench_listroms [path of Ludora]

#include "FrontEndFixture.h"
#include "FrontEndRun.h"
#include "XRandrModes.h"
#include "XvfbServer.h"
#include "baseline_listroms.h"

#include <QFile>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace ludora::bench;

namespace {

constexpr double Target = 1.5;

double Baseline(const QString& folder, long& listed) {
    static const char* const masks[] = {"*.smc", "*.sfc", "*.zip", "*.7z"};
    char** names = nullptr;
    const auto t0 = Clock::now();
    listed = BaselineListRoms(QFile::encodeName(folder).constData(), masks, std::size(masks), &names);
    const double ms = Ms(Clock::now() - t0);
    BaselineFree(names, listed);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ludora::test;
    const QString exe = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LUDORA_EXE_PATH);
    EnsureRuntimeDir();
    XvfbServer xvfb(1920, 1200);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    AddOutputMode(1024, 768, 60);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    struct Size {
        int files;
        unsigned long key; // from the empty first system to this one
        QString folder;
        int reps;
    };
    QList<Size> sizes = {{10000, XK_Down, dir.filePath("roms10000"), 15},
                         {100000, XK_End, dir.filePath("roms100000"), 9}};
    QList<SystemRow> systems = {{"A empty", "*.smc;*.sfc;*.zip", "true", "/", dir.filePath("empty") + "/"}};
    QDir().mkpath(dir.filePath("empty"));
    for (const Size& s : sizes) {
        if (!MakeRomFolder(s.folder, s.files, static_cast<unsigned>(s.files))) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(s.folder));
            return 1;
        }
        systems.append({QString("B %1 files").arg(s.files), "*.smc;*.sfc;*.zip", "true", "/", s.folder + "/"});
    }
    MakeDatabase(dir.filePath("data.fdb"), ConfigRow{}, systems);

    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 1;
    // Closed after the watch below, which still talks to the server when it goes.
    const std::unique_ptr<Display, int (*)(Display*)> closeDisplay(d, XCloseDisplay);
    FrontEnd frontEnd(exe, dir.path());
    if (!frontEnd.Start()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(exe));
        return 1;
    }
    const unsigned long window = WaitForWindow(d, frontEnd.Pid(), "Ludora - Quillmere", 30000, nullptr);
    if (!window) {
        std::fprintf(stderr, "the main window did not show\n");
        return 1;
    }
    XSetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
    XSync(d, False);
    usleep(1000000);
    RepaintWatch watch(d, window, frontEnd.Pid());
    if (!watch.Valid()) {
        std::fprintf(stderr, "no XDamage\n");
        return 1;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return 1;

    std::printf("front end: %s\n", qPrintable(exe));
    std::printf("key to window repainted and idle, median of runs; C baseline on the same folder, same run\n");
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
            base.push_back(Baseline(s.folder, listed));
            if (chdir(cwd) != 0)
                return 1;
        }
        const double o = Median(ours), b = Median(base), ratio = o / b;
        std::printf("%6d files, %6ld listed: front end %8.2f ms, C baseline %8.2f ms, ratio %.2f (target <= %.1f) %s\n",
                    s.files, listed, o, b, ratio, Target, ratio <= Target ? "ok" : "OVER");
        std::fflush(stdout);
        failed += ratio > Target;
    }
    frontEnd.Stop();
    return failed ? 2 : 0;
}
