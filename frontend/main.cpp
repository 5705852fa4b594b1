#include "frontend/ScreenTakeover.h"
#include "frontend/uFrmMain.h"
#include "frontend/uFrmSplash.h"
#include "platform/DisplayCheck.h"
#include "platform/InstanceGuard.h"
#include "platform/TerminationSignals.h"
#include "widgets/SignalShutdown.h"
#include "shared/Database.h"
#include "widgets/Application.h"
#include "widgets/InstanceRefusal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

using ludora::platform::TerminationSignals;

namespace {
// A start refused on purpose, after a message (not configured, no database,
// already running): a session must not start it again as after a crash.
constexpr int ExitRefused = 3;

// Qt's messages are held back while it connects to the display. Without one,
// its platform plugin says so in lines of its own and aborts; the program
// says it in one line and ends with 1 instead. Asking first, over a
// connection of its own, would hold up the splash for every start.
class DisplayConnectWatch {
public:
    DisplayConnectWatch() { s_previous = qInstallMessageHandler(Hold); }
    ~DisplayConnectWatch() { Replay(); }

    // Hands what was held to Qt's handler, which takes every message from now on.
    static void Replay() {
        const QMutexLocker lock(&s_mutex);
        if (!s_previous)
            return;
        qInstallMessageHandler(s_previous);
        for (const Held& m : std::as_const(s_held)) {
            const QMessageLogContext context(m.file.constData(), m.line, m.function.constData(), m.category.constData());
            s_previous(m.type, context, m.text);
        }
        s_held.clear();
        s_previous = nullptr;
    }

private:
    struct Held {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) {
            // Only now is a connection of its own worth making: it tells the
            // missing display from any other reason Qt may have to give up.
            if (!ludora::platform::DisplayReachable("Ludora"))
                std::_Exit(1);
            Replay();
            qt_message_output(type, context, text);
            return;
        }
        const QMutexLocker lock(&s_mutex);
        s_held.append({type, context.file, context.line, context.function, context.category, text});
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QList<Held> s_held;
    static inline QRecursiveMutex s_mutex;
};

} // namespace

int main(int argc, char** argv) {
    // The cabinet session gives a crashed run's screen back with the front
    // end's own restore, and nothing else of the program runs.
    if (argc == 2 && std::strcmp(argv[1], "--restore-display") == 0)
        return ludora::ScreenTakeover::RestoreRecordedMode() ? 0 : 1;
    // A signal may come at any moment, even before the window exists.
    TerminationSignals::Install();
    auto displayWatch = std::make_unique<DisplayConnectWatch>();
    ludora::platform::InstanceGuard guard;
    if (!ludora::widgets::AcquireOrRefuse(guard, argc, argv))
        return ExitRefused;

    ludora::widgets::Application app(argc, argv);
    displayWatch.reset();
    app.setApplicationName("Ludora");
    app.SetTitle("Ludora");
    ludora::widgets::SignalShutdown termination;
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
        return TerminationSignals::ExitStatus(0);
    }
    mainForm.TakeOverScreen();
    termination.CloseOnRequest(&mainForm);
    splash->hide();
    splash.reset();
    const int startResult = mainForm.TerminateRequested() ? ExitRefused : 0;
    if (TerminationSignals::Requested()) {
        mainForm.close();
        return startResult != 0 ? startResult : TerminationSignals::ExitStatus(0);
    }

    mainForm.showMaximized();
    if (TerminationSignals::Requested()) {
        mainForm.close();
        return startResult != 0 ? startResult : TerminationSignals::ExitStatus(0);
    }
    if (mainForm.TerminateRequested())
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    const int result = termination.Exec();
    // Whatever ended the loop, the screen is given back.
    mainForm.close();
    guard.Release();
    // A refusal said why it ended; a signal's end is no close by the user,
    // which is what a session may follow with a power-off.
    return startResult != 0 ? startResult : TerminationSignals::ExitStatus(result);
}
