// The joystick poller in the real front end, with SDL's virtual joystick in
// this process: the cost of one idle tick, the time from a stick push to the
// emulators list showing the next system, CPU over 30 s idle with the timer
// running, and resident memory with a 10,000-game list shown. The idle tick
// and the idle CPU are measured with the stick plugged in, then again after
// it is pulled out, when every tick also watches for a stick to come.

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/uFrmMain.h"
#include "tests/support/FormFixture.h"
#include "tests/support/VirtualJoystick.h"
#include "tests/support/XRandrModes.h"
#include "tests/support/XvfbServer.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int IdleTicks = 5000;
constexpr int Pushes = 40;
constexpr int IdleSeconds = 30;
constexpr int GamesShown = 10000;
constexpr double IdleCpuTargetPercent = 0.5;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void MeasureIdleTick(ludora::TFrmMain& form, const char* label) {
    form.Timer1->stop();
    std::vector<double> ticks;
    ticks.reserve(IdleTicks);
    for (int i = 0; i < IdleTicks; ++i) {
        const auto t0 = Clock::now();
        form.Timer1Timer();
        ticks.push_back(Ms(Clock::now() - t0) * 1000.0);
    }
    std::printf("idle tick %s: median %.1f us, p99 %.1f us, max %.1f us (%d ticks)\n", label, Percentile(ticks, 0.5),
                Percentile(ticks, 0.99), Percentile(ticks, 1.0), IdleTicks);
    form.Timer1->start();
}

// Percent of one core this process used over IdleSeconds of the event loop.
double MeasureIdleCpu(QApplication& app, ludora::TFrmMain& form, const char* label) {
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    int timerTicks = 0;
    const auto counter = QObject::connect(form.Timer1, &QTimer::timeout, [&] { ++timerTicks; });
    QTimer::singleShot(IdleSeconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    QObject::disconnect(counter);
    const double cpu = CpuSeconds() - cpu0;
    const double wall = Ms(Clock::now() - wall0) / 1000.0;
    const double percent = 100.0 * cpu / wall;
    std::printf("idle CPU %s over %.0f s: %.3f %% of one core (%d ticks; target %.1f %%)\n", label, wall, percent,
                timerTicks, IdleCpuTargetPercent);
    return percent;
}

} // namespace

int main(int argc, char** argv) {
    using namespace ludora::test;
    EnsureRuntimeDir();
    XvfbServer xvfb(1920, 1200);
    if (!xvfb.Running()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    AddOutputMode(1024, 768, 60);
    QApplication app(argc, argv);

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString exeFolder = dir.path() + "/";
    const QString small = exeFolder + "small/";
    const QString big = exeFolder + "big/";
    QDir().mkpath(small);
    QDir().mkpath(big);
    MakeFiles(small, {"a.smc", "b.smc"});
    QStringList names;
    for (int i = 0; i < GamesShown; ++i)
        names << QString("Game %1 (E).smc").arg(i, 5, 10, QChar('0'));
    MakeFiles(big, names);
    ConfigRow config;
    config.joyEnter = 4;
    config.joyEsc = 5;
    config.joyPgUp = 6;
    config.joyPgDn = 7;
    config.joyClose = 8;
    try {
        MakeDatabase(exeFolder + "data.fdb", config,
                     {{"One", "*.smc", "true", small, small},
                      {"Two", "*.smc", "true", small, small},
                      {"Zeta", "*.smc", "true", big, big}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 1;
    }

    VirtualJoystick stick(2, 12, 1);
    if (!stick.Valid())
        return 1;
    ludora::TFrmMain form(exeFolder);
    if (form.TerminateRequested()) {
        std::fprintf(stderr, "the front end did not start\n");
        return 1;
    }
    form.showMaximized();
    if (!QTest::qWaitForWindowExposed(&form, 10000)) {
        std::fprintf(stderr, "the main window was not exposed\n");
        return 1;
    }
    form.activateWindow();
    QTest::qWait(200);
    if (!form.DXInput1.Attached()) {
        std::fprintf(stderr, "the virtual joystick was not found\n");
        return 1;
    }

    // 1. One tick with the joystick attached and idle, the handler alone.
    MeasureIdleTick(form, "with a joystick");

    // 2. Stick push to the emulators list showing the next system, through the
    // running timer, XTEST and the X server. Pushes come at random moments of
    // the timer's period.
    std::mt19937 rng(7);
    std::vector<double> latencies;
    for (int i = 0; i < Pushes; ++i) {
        QTest::keyClick(form.lkplstbxSystems, Qt::Key_Home);
        QTest::qWait(100 + static_cast<int>(rng() % 50));
        const auto t0 = Clock::now();
        stick.SetAxisPercent(1, 100);
        while (form.lkplstbxSystems->currentRow() == 0 && Ms(Clock::now() - t0) < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // The key's handler has run (games list rebuilt); now on the screen.
        form.repaint();
        QApplication::sync();
        const auto t1 = Clock::now();
        stick.SetAxisPercent(1, 0);
        // Under load a second tick may come before the release; the first move counts.
        if (form.lkplstbxSystems->currentRow() == 0) {
            std::fprintf(stderr, "the push did not move the list\n");
            return 1;
        }
        latencies.push_back(Ms(t1 - t0));
        // The release is polled before the list is reset.
        QTest::qWait(60);
    }
    std::printf("push to next system shown: median %.1f ms, p95 %.1f ms, max %.1f ms (%d pushes; target 50 ms)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.95), Percentile(latencies, 1.0), Pushes);

    // 3. Resident memory with the 10,000-game list shown.
    QTest::keyClick(form.lkplstbxSystems, Qt::Key_End);
    QTest::qWait(500);
    if (form.lstbxRoms->count() != GamesShown) {
        std::fprintf(stderr, "the big list shows %d games\n", form.lstbxRoms->count());
        return 1;
    }
    std::printf("resident memory with %d games shown: %.1f MB (this process, target 60 MB)\n", GamesShown,
                static_cast<double>(ResidentKb()) / 1024.0);

    // 4. CPU while idle with the timer polling, the joystick plugged in and
    // then pulled out.
    const double withStick = MeasureIdleCpu(app, form, "with a joystick");
    stick.Detach();
    QTest::qWait(100);
    if (form.DXInput1.Attached()) {
        std::fprintf(stderr, "the joystick pulled out is still in use\n");
        return 1;
    }
    MeasureIdleTick(form, "without a joystick");
    const double withoutStick = MeasureIdleCpu(app, form, "without a joystick");
    std::printf("resident memory after the idle runs: %.1f MB\n", static_cast<double>(ResidentKb()) / 1024.0);
    form.close();
    return withStick <= IdleCpuTargetPercent && withoutStick <= IdleCpuTargetPercent ? 0 : 2;
}
