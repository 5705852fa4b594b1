#include "Application.h"
#include "FbClient.h"
#include "InstanceGuard.h"
#include "MessageBox.h"
#include "TerminationSignals.h"
#include "uFrmMain.h"
#include "uFrmSplash.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include <memory>

int main(int argc, char** argv) {
    ludora::InstanceGuard guard;
    if (!guard.Acquire()) {
        QApplication app(argc, argv);
        ludora::ShowMessage(ludora::InstanceGuard::RefusedText, ludora::InstanceGuard::RefusedCaption);
        return 1;
    }

    ludora::platform::Application app(argc, argv);
    app.setApplicationName("Ludora");
    app.SetTitle("Ludora");
    // SIGTERM/SIGINT arriving from here on close the window the normal way.
    ludora::platform::TerminationSignals termination;
    ludora::FbClient::LeaveTerminationSignalsToProgram();

    auto splash = std::make_unique<ludora::TFrmSplash>();
    splash->show();
    // X maps windows asynchronously: paint only once the server shows it.
    QElapsedTimer mapping;
    mapping.start();
    while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) && mapping.elapsed() < 2000) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    splash->repaint();
    QApplication::sync();
    // The splash stays as painted: nothing is dispatched meanwhile.
    QThread::msleep(3000);

    ludora::TFrmMain mainForm(QApplication::applicationDirPath() + "/");
    QObject::connect(&termination, &ludora::platform::TerminationSignals::TerminationRequested, &mainForm,
                     &QWidget::close);
    splash->hide();
    splash.reset();

    mainForm.showMaximized();
    if (mainForm.TerminateRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int result = app.exec();
    guard.Release();
    return result;
}
