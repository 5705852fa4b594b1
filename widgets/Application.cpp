#include "widgets/Application.h"

#include "platform/TerminationSignals.h"
#include "widgets/CachedGrooveStyle.h"
#include "widgets/KeyboardOnShow.h"
#include "widgets/KeyboardReturn.h"

#include <QMessageBox>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <exception>

namespace ludora::widgets {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setStyle(new CachedGrooveStyle(style()->name()));
    KeyboardOnShow::Install();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException("Unknown error");
    }
    return false;
}

namespace {

void ShowErrorBox(const QString& caption, const QString& message) {
    QString text = message;
    if (!text.endsWith('.'))
        text += '.';
    // Once the program is asked to end, nobody is left to press OK.
    if (platform::TerminationSignals::Requested()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    // Start-up errors come while the splash, which stays on top, is still up.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const KeyboardReturn keyboard;
    box.exec();
}

} // namespace

bool DisplayReachable(const char* program) {
    // Another platform plugin chosen on purpose (tests, screenshots) needs no X.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0)
        return true;
    if (Display* display = XOpenDisplay(nullptr)) {
        XCloseDisplay(display);
        return true;
    }
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open the X display \"%s\"\n", program, name ? name : "");
    return false;
}

void Application::ShowException(const QString& message) {
    ShowErrorBox(m_title, message);
}

void ShowDefaultError(const QString& message) {
    const auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    ShowErrorBox(app ? app->Title() : QCoreApplication::applicationName(), message);
}

} // namespace ludora::widgets
