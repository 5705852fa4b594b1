#include "Application.h"
#include "FbClient.h"
#include "InstanceGuard.h"
#include "MessageBox.h"
#include "TerminationSignals.h"
#include "uFrmMain.h"

int main(int argc, char** argv) {
    ludora::InstanceGuard guard;
    if (!guard.Acquire()) {
        QApplication app(argc, argv);
        ludora::ShowMessage(ludora::InstanceGuard::RefusedText, ludora::InstanceGuard::RefusedCaption);
        return 1;
    }
    ludora::platform::Application app(argc, argv);
    app.setApplicationName("LudoraConfig");
    app.SetTitle("Ludora Config Manager");
    // SIGTERM/SIGINT arriving from here on close the window as Esc does.
    ludora::platform::TerminationSignals termination;
    ludora::FbClient::LeaveTerminationSignalsToProgram();

    ludora::config::TFrmMain mainForm(QApplication::applicationDirPath() + "/");
    QObject::connect(&termination, &ludora::platform::TerminationSignals::TerminationRequested, &mainForm,
                     &QWidget::close);
    mainForm.show();
    if (mainForm.TerminateRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int result = app.exec();
    guard.Release();
    return result;
}
