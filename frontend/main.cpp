#include "Application.h"
#include "Database.h"
#include "InstanceGuard.h"
#include "TerminationSignals.h"
#include "uFrmMain.h"
#include "uFrmSplash.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

using ludora::platform::TerminationSignals;

int main(int argc, char** argv) {
    // A signal may come at any moment, even before the window exists.
    TerminationSignals::Install();
    if (!ludora::platform::DisplayReachable("Ludora"))
        return 1;
    ludora::InstanceGuard guard;
    if (!guard.AcquireOrRefuse(argc, argv))
        return 1;

    ludora::platform::Application app(argc, argv);
    app.setApplicationName("Ludora");
    app.SetTitle("Ludora");
    TerminationSignals termination;
    ludora::Database::LeaveTerminationSignalsToProgram();

    auto splash = std::make_unique<ludora::TFrmSplash>();
    splash->show();
    // Its 3000 ms count from the map request on, which show() has sent.
    QElapsedTimer shown;
    shown.start();
    // X maps windows asynchronously: paint only once the server shows it.
    // Waiting blocks on the connection (or a signal) instead of polling.
    QTimer mappingBound;
    mappingBound.setSingleShot(true);
    mappingBound.start(2000);
    while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) && mappingBound.isActive() &&
           !TerminationSignals::Requested())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    splash->repaint();
    QApplication::sync();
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
    // Start-up failures (no database, not configured) end with 1.
    const int startResult = mainForm.TerminateRequested() ? 1 : 0;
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
