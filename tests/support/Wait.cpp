#include "tests/support/Wait.h"

#include <QByteArray>
#include <QFile>

#include <csignal>

namespace ludora::test {

bool ProcessGone(pid_t pid, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // A zombie whose parent is gone may wait for a reaper we do not control;
    // it runs no more, which is what counts here.
    auto running = [pid] {
        if (kill(pid, 0) != 0)
            return false;
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return !(close >= 0 && line.size() > close + 2 && line.at(close + 2) == 'Z');
    };
    while (running()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace ludora::test
