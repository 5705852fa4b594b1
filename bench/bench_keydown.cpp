// One Down/Up key in the emulators list when each emulator has 10,000 files,
// from the key to the window repainted with the new games list.

#include "DBLookupListBox.h"
#include "FrontEndFixture.h"
#include "XRandrModes.h"
#include "XvfbServer.h"
#include "uFrmMain.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Systems = 3;
constexpr int FilesPerSystem = 10000;
constexpr int WarmUpKeys = 2;
constexpr int MeasuredKeys = 30;

const char* const Words[] = {"Super", "Mega",   "Dragon", "Quest",  "Street", "Fighter", "Kart",  "Star",
                             "Fox",   "Metal",  "Zero",   "Legend", "Castle", "Island",  "Racer", "Soccer",
                             "Night", "Shadow", "Bomber", "Puzzle", "Tennis", "Galaxy",  "Ninja", "Turbo"};
const char* const Regions[] = {"(U)", "(E)", "(J)", "(U) [!]", "(E) (M5)", "(J) [T+Eng]"};
// Half of these match the masks (.7z always does); the others are a real
// folder's clutter.
const char* const Extensions[] = {".smc", ".SFC", ".zip", ".7z", ".txt", ".nfo", ".png", ".sav"};

QStringList RomNames(int count, unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](const auto& array) { return QString::fromLatin1(array[rng() % std::size(array)]); };
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = pick(Words) + " " + pick(Words);
        if (rng() % 3 == 0)
            name += " " + pick(Words);
        names << name + QString(" %1 ").arg(i) + pick(Regions) + pick(Extensions);
    }
    return names;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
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
    QList<SystemRow> systems;
    for (int s = 0; s < Systems; ++s) {
        const QString roms = exeFolder + QString("roms%1/").arg(s);
        QDir().mkpath(roms);
        MakeFiles(roms, RomNames(FilesPerSystem, s + 1));
        systems.append({QString("System %1").arg(s + 1), "*.smc;*.sfc;*.zip", "true", roms, roms});
    }
    try {
        MakeDatabase(exeFolder + "data.fdb", ConfigRow{}, systems);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "database: %s\n", e.what());
        return 1;
    }

    std::vector<double> times;
    int listed = 0;
    {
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
        QCoreApplication::processEvents();

        for (int i = 0; i < WarmUpKeys + MeasuredKeys; ++i) {
            const Qt::Key key = i % 2 == 0 ? Qt::Key_Down : Qt::Key_Up;
            const auto t0 = Clock::now();
            QTest::keyClick(form.lkplstbxSystems, key);
            // Posted work of the key (the list's deferred layout) first, then a
            // synchronous paint, and the server's answer that it has it all.
            QCoreApplication::processEvents();
            form.repaint();
            QApplication::sync();
            const auto t1 = Clock::now();
            // A key that moved nothing would time an empty path.
            if (form.lkplstbxSystems->currentRow() != (key == Qt::Key_Down ? 1 : 0)) {
                std::fprintf(stderr, "the key did not move the emulators list\n");
                return 1;
            }
            if (i >= WarmUpKeys)
                times.push_back(Ms(t1 - t0));
            listed = form.lstbxRoms->count();
        }
        form.close();
    }

    std::sort(times.begin(), times.end());
    const size_t mid = times.size() / 2;
    const double median = times.size() % 2 ? times[mid] : (times[mid - 1] + times[mid]) / 2;
    std::printf("%d systems x %d files, %d games listed, %d keys\n", Systems, FilesPerSystem, listed, MeasuredKeys);
    std::printf("key to repainted: median %.2f ms, min %.2f ms, max %.2f ms\n", median, times.front(), times.back());
    return 0;
}
