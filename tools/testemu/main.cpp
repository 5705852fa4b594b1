// A stand-in emulator for tests and demos: it records exactly how it was
// started, then shows windows that close, or refuse to, as asked, and may
// leave cleanly on SIGTERM.

#include "platform/FileNames.h"
#include "tools/testemu/TestEmuLogWriter.h"
#include "tools/testemu/TestEmuWindow.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <spawn.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

extern char** environ;

namespace {

QByteArray CurrentDirectory() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.data());
}

int EnvNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// Stays in our process group, like a program that a launcher script starts.
pid_t StartChild() {
    char sleepName[] = "sleep";
    char seconds[] = "600";
    char* argv[] = {sleepName, seconds, nullptr};
    pid_t pid = 0;
    return posix_spawnp(&pid, sleepName, nullptr, nullptr, argv, environ) == 0 ? pid : 0;
}

// Makes the windows look like those of a plain Xlib program: no _NET_WM_PID
// to find the owner by, no WM_DELETE_WINDOW to be asked politely.
void StripWindowProperties(const std::vector<unsigned long>& windows) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    for (unsigned long window : windows) {
        XDeleteProperty(display, window, pid);
        XDeleteProperty(display, window, protocols);
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// A program that saves on SIGTERM: it records that it left, then goes. Made
// before the handler is set, so the handler only writes.
QByteArray TermLogPath;
QByteArray TermRecord("term\0\0", 6);

void LeaveOnSigterm(int) {
    const int fd = open(TermLogPath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = write(fd, TermRecord.constData(), TermRecord.size());
        fsync(fd);
        close(fd);
    }
    _exit(0);
}

// A program whose main thread leaves while another of its threads still
// works (saving, say): the process lives on for lingerMs.
[[noreturn]] void LeaveMainThread(int code, int lingerMs) {
    std::thread([code, lingerMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
        _exit(code);
    }).detach();
    pthread_exit(nullptr);
}

int Run(int argc, char** argv) {
    using namespace ludora;

    QList<QPair<QByteArray, QByteArray>> records;
    records.append({"pid", QByteArray::number(getpid())});
    records.append({"cwd", CurrentDirectory()});
    for (int i = 1; i < argc; ++i)
        records.append({"arg", QByteArray(argv[i])});
    if (qEnvironmentVariableIntValue("LUDORA_TESTEMU_CHILD") == 1) {
        if (const pid_t child = StartChild(); child > 0)
            records.append({"child", QByteArray::number(child)});
    }
    const QByteArray logPath = qgetenv("LUDORA_TESTEMU_LOG");
    if (!logPath.isEmpty())
        testemu::WriteStartRecords(logPath, records);
    // After the start records: their write starts the log afresh.
    if (qEnvironmentVariableIntValue("LUDORA_TESTEMU_ON_TERM") == 1 && !logPath.isEmpty()) {
        TermLogPath = logPath;
        signal(SIGTERM, &LeaveOnSigterm);
    }
    if (qEnvironmentVariableIntValue("LUDORA_TESTEMU_IGNORE_TERM") == 1)
        signal(SIGTERM, SIG_IGN);

    QByteArray game = argc > 1 ? QByteArray(argv[argc - 1]) : QByteArray("(no game)");
    game = game.mid(game.lastIndexOf('/') + 1);

    // Qt would take arguments such as -style or -display for itself, and a
    // game path may look like one: it sees none of them.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const bool ignoreClose = qEnvironmentVariableIntValue("LUDORA_TESTEMU_IGNORE_CLOSE") == 1;
    const int windowCount = std::max(1, EnvNumber("LUDORA_TESTEMU_WINDOWS", 1));
    const bool bare = qEnvironmentVariableIntValue("LUDORA_TESTEMU_BARE") == 1;
    std::vector<std::unique_ptr<testemu::TestEmuWindow>> windows;
    std::vector<unsigned long> windowIds;
    for (int i = 0; i < windowCount; ++i) {
        auto window = std::make_unique<testemu::TestEmuWindow>(platform::DecodeFileName(game), ignoreClose, logPath);
        window->setGeometry(100 + 60 * i, 100 + 60 * i, 640, 360);
        windowIds.push_back(window->winId());
        windows.push_back(std::move(window));
    }
    if (bare)
        StripWindowProperties(windowIds);
    for (auto& window : windows)
        window->show();
    if (const int exitAfter = EnvNumber("LUDORA_TESTEMU_EXIT_AFTER_MS", -1); exitAfter >= 0)
        QTimer::singleShot(exitAfter, &app, &QApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    const int code = Run(argc, argv);
    if (const int linger = EnvNumber("LUDORA_TESTEMU_LINGER_MS", 0); linger > 0)
        LeaveMainThread(code, linger);
    return code;
}
