#include "frontend/ScreenTakeover.h"
#include "frontend/uFrmMain.h"
#include "frontend/uFrmSplash.h"
#include "platform/InstanceGuard.h"
#include "platform/TerminationSignals.h"
#include "widgets/SignalShutdown.h"
#include "shared/Database.h"
#include "widgets/Application.h"
#include "widgets/InstanceRefusal.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <memory>

using ludora::platform::TerminationSignals;

namespace {
// A start refused on purpose, after a message (not configured, no database,
// already running): a session must not start it again as after a crash.
constexpr int ExitRefused = 3;
} // namespace

int main(int argc, char** argv) {
    // The cabinet session gives a crashed run's screen back with the front
    // end's own restore, and nothing else of the program runs.
    if (argc == 2 && std::strcmp(argv[1], "--restore-display") == 0)
        return ludora::ScreenTakeover::RestoreRecordedMode() ? 0 : 1;
    // A signal may come at any moment, even before the window exists.
    TerminationSignals::Install();
    if (!ludora::widgets::DisplayReachable("Ludora"))
        return 1;
    ludora::platform::InstanceGuard guard;
    if (!ludora::widgets::AcquireOrRefuse(guard, argc, argv))
        return ExitRefused;

    ludora::widgets::Application app(argc, argv);
    app.setApplicationName("Ludora");
    app.SetTitle("Ludora");
    ludora::widgets::SignalShutdown termination;
    ludora::Database::LeaveTerminationSignalsToProgram();

    auto splash = std::make_unique<ludora::TFrmSplash>();
    splash->show();
    // X maps windows asynchronously: paint only once the server shows it.
    QElapsedTimer mapping;
    mapping.start();
    while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) && mapping.elapsed() < 2000 &&
           !TerminationSignals::Requested()) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    splash->repaint();
    QApplication::sync();
    QElapsedTimer shown;
    shown.start();
    // The splash stays as painted: nothing is dispatched meanwhile. What
    // nobody can see is done within its time; the screen changes after it.
    ludora::TFrmMain mainForm(QApplication::applicationDirPath() + "/", nullptr, ludora::TFrmMain::Takeover::Later);
    if (TerminationSignals::SleepUnlessRequested(static_cast<int>(std::max<qint64>(0, 3000 - shown.elapsed())))) {
        mainForm.close();
        return 0;
    }
    mainForm.TakeOverScreen();
    termination.CloseOnRequest(&mainForm);
    splash->hide();
    splash.reset();
    const int startResult = mainForm.TerminateRequested() ? ExitRefused : 0;
    if (TerminationSignals::Requested()) {
        mainForm.close();
        return startResult;
    }

    mainForm.showMaximized();
    if (TerminationSignals::Requested()) {
        mainForm.close();
        return startResult;
    }
    if (mainForm.TerminateRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int result = termination.Exec();
    // Whatever ended the loop, the screen is given back.
    mainForm.close();
    guard.Release();
    return startResult != 0 ? startResult : result;
}
