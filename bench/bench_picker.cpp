// The picker over a 100,000-member 7z set, opened and closed again and again
// through the X server in the real front end: its resident memory after the
// first close, then every 20 opens. What the first open takes may stay (the
// toolkit's caches, the heap's high-water mark); later opens must not add.
//   bench_picker [path of Ludora]

#include "bench/FrontEndRun.h"
#include "tests/support/FormFixture.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XKeys.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

using namespace ludora::bench;

namespace {

constexpr int Members = 100000;
constexpr int Opens = 60;
constexpr int Every = 20;
constexpr long TargetGrowthKb = 1024;
const QString PickerTitle = QStringLiteral("Select ROM");

long ResidentKb(pid_t pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

bool WaitPicker(Display* d, pid_t pid, bool shown) {
    for (int i = 0; i < 6000; ++i) {
        if (ludora::test::HasViewableWindow(d, pid, PickerTitle) == shown)
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Keys go where the X server's input focus is; the picker takes it a moment
// after it shows.
bool WaitPickerFocus(Display* d, pid_t pid) {
    for (int i = 0; i < 6000; ++i) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (focus != 0 && focus == ludora::test::FindViewableWindow(d, pid, PickerTitle))
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Opens the picker (Enter on the highlighted set), waits until it shows,
// closes it (Esc) and waits until it is gone and the process is settled.
bool OpenAndClose(Display* d, pid_t pid) {
    if (!ludora::test::SendKeyBurst({XK_Return}) || !WaitPicker(d, pid, true)) {
        std::fprintf(stderr, "the picker did not show\n");
        return false;
    }
    if (!WaitPickerFocus(d, pid)) {
        std::fprintf(stderr, "the picker did not take the keyboard\n");
        return false;
    }
    if (!ludora::test::SendKeyBurst({XK_Escape}) || !WaitPicker(d, pid, false)) {
        std::fprintf(stderr, "the picker did not close\n");
        return false;
    }
    // The picker is freed once the event loop is back.
    QThread::msleep(300);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ludora::test;
    const QString exe = FrontEndPath(argc, argv, LUDORA_EXE_PATH);
    const Stage stage;
    if (!stage.Ready())
        return 1;
    Display* d = stage.display();

    const QString staging = stage.Path("members");
    const QString roms = stage.Path("roms");
    if (!MakeRomFolder(staging, Members, 7) || !QDir().mkpath(roms)) {
        std::fprintf(stderr, "cannot make the members in %s\n", qPrintable(staging));
        return 1;
    }
    QProcess pack;
    pack.setWorkingDirectory(staging);
    pack.start("7z", {"a", "-bso0", "-bsp0", roms + "/Big Set.7z", "*"});
    if (!pack.waitForFinished(600000) || pack.exitCode() != 0) {
        std::fprintf(stderr, "7z could not pack the set: %s\n", pack.readAllStandardError().constData());
        return 1;
    }
    QDir(staging).removeRecursively();
    MakeDatabase(stage.Path("data.fdb"), ConfigRow{}, {{"Sets", "*.smc", "true", "/", roms + "/"}});

    FrontEnd frontEnd(exe, stage.Folder());
    if (!StartFocused(frontEnd, d))
        return 1;
    const pid_t pid = frontEnd.Pid();
    // From the systems to the games, the set highlighted.
    SendKeyBurst({XK_Return});
    QThread::msleep(500);
    const long before = ResidentKb(pid);

    std::vector<long> after;
    for (int open = 1; open <= Opens; ++open) {
        if (!OpenAndClose(d, pid)) {
            std::fprintf(stderr, "open %d: the picker did not show or did not close\n", open);
            return 1;
        }
        if (open == 1 || open % Every == 0)
            after.push_back(ResidentKb(pid));
    }
    frontEnd.Stop();

    std::printf("front end: %s\n", qPrintable(exe));
    std::printf("picker over a %d-member set, resident memory of the front end\n", Members);
    std::printf("before the first open: %6ld KiB\n", before);
    std::printf("after 1 open:          %6ld KiB\n", after.front());
    for (size_t i = 1; i < after.size(); ++i)
        std::printf("after %2zu opens:        %6ld KiB\n", i * Every, after[i]);
    const long growth = after.back() - after.front();
    const bool ok = growth <= TargetGrowthKb;
    std::printf("growth after the first open: %ld KiB (target <= %ld KiB) %s\n", growth, TargetGrowthKb,
                ok ? "ok" : "OVER");
    return ok ? 0 : 2;
}
