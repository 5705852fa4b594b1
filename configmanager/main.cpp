#include "configmanager/uFrmMain.h"
#include "platform/TerminationSignals.h"
#include "widgets/SignalShutdown.h"
#include "shared/Database.h"
#include "platform/DisplayCheck.h"
#include "platform/InstanceGuard.h"
#include "widgets/Application.h"
#include "widgets/InstanceRefusal.h"

using ludora::platform::TerminationSignals;

int main(int argc, char** argv) {
    // A signal may come at any moment, even before the window exists.
    TerminationSignals::Install();
    if (!ludora::platform::DisplayReachable("LudoraConfig"))
        return 1;
    ludora::platform::InstanceGuard guard;
    if (!ludora::widgets::AcquireOrRefuse(guard, argc, argv))
        return 1;
    ludora::widgets::Application app(argc, argv);
    app.setApplicationName("LudoraConfig");
    app.SetTitle("Ludora Config Manager");
    // Signals close the window as Esc does, once any open box is closed.
    ludora::widgets::SignalShutdown termination;
    ludora::Database::LeaveTerminationSignalsToProgram();

    ludora::config::TFrmMain mainForm(QApplication::applicationDirPath() + "/");
    termination.CloseOnRequest(&mainForm);
    // A failed start (no database) ends with 1.
    const int startResult = mainForm.TerminateRequested() ? 1 : 0;
    if (TerminationSignals::Requested()) {
        mainForm.close();
        return startResult;
    }
    mainForm.show();
    if (mainForm.TerminateRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int result = termination.Exec();
    // Whatever ended the loop, the window's close runs.
    mainForm.close();
    guard.Release();
    return startResult != 0 ? startResult : result;
}
