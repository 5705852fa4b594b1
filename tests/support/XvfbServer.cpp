/*
 * Starts Xvfb as a child process, learns its display number through a pipe and exports it as
 * DISPLAY, and the destructor stops it. The child gets the pipe's write end as fd 3 for
 * -displayfd. The parent reads digits up to a newline for about 20 seconds and kills the server
 * when none arrive. EnsureRuntimeDir gives the process a private XDG_RUNTIME_DIR.
 */
#include "tests/support/XvfbServer.h"

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ludora::test {

XvfbServer::XvfbServer(int width, int height) {
    int fds[2];
    // Close-on-exec keeps both pipe ends out of Xvfb except the copy made as fd 3.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const pid_t pid = fork();
    if (pid == 0) {
        // A test that crashes must not leave its X server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the write end already is fd 3, dup2 would do nothing and leave close-on-exec set, so
        // the flag is cleared instead.
        if (fds[1] == 3)
            fcntl(3, F_SETFD, 0);
        else
            dup2(fds[1], 3);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-noreset", "-nolisten", "tcp",
               "+extension", "RANDR", static_cast<char*>(nullptr));
        // Exit code 127 when Xvfb cannot be run. The child's copy of the pipe closes, and the
        // parent then reads end of file.
        _exit(127);
    }
    // The parent's write end must be closed for the read below to see end of file once the child's
    // copy goes.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    m_pid = pid;
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    // 200 rounds of at most 100 ms each, roughly 20 seconds.
    for (int waited = 0; waited < 20000; waited += 100) {
        if (poll(&pfd, 1, 100) > 0) {
            char c;
            const ssize_t n = read(fds[0], &c, 1);
            if (n <= 0)
                break;
            if (c == '\n')
                break;
            number.push_back(c);
        }
    }
    close(fds[0]);
    // The server is killed and reaped, so no zombie is left and Running reports false.
    if (number.empty()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        return;
    }
    m_display = ":" + QString::fromStdString(number);
    setenv("DISPLAY", m_display.toLocal8Bit().constData(), 1);
}

XvfbServer::~XvfbServer() {
    if (m_pid <= 0)
        return;
    // Up to 50 checks 100 ms apart, five seconds, before SIGKILL and a blocking wait.
    kill(m_pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        usleep(100000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

void EnsureRuntimeDir() {
    // Lives for the whole test process; removed with it.
    static QTemporaryDir dir(QDir::tempPath() + "/ludora-runtime-XXXXXX");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData(), 1);
}

} // namespace ludora::test
