#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <sys/types.h>

namespace ludora::test {

// Polls pred until it holds (true) or timeoutMs passed (false). Events are
// dispatched meanwhile if the process has an application object.
template <typename Pred> bool WaitFor(Pred pred, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// Whether pred holds for the whole period, with events dispatched meanwhile.
template <typename Pred> bool HoldsFor(Pred pred, int periodMs) {
    return !WaitFor([&] { return !pred(); }, periodMs);
}

// Returns true once timer has fired count more times, however busy the
// machine; false when it did not within timeoutMs (it stopped).
inline bool WaitTicks(QTimer* timer, int count, int timeoutMs = 10000) {
    int ticks = 0;
    const QMetaObject::Connection counter = QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
    const bool ticked = WaitFor([&] { return ticks >= count; }, timeoutMs);
    QObject::disconnect(counter);
    return ticked;
}

// Whether the process stopped running within timeoutMs; a zombie counts as
// stopped.
bool ProcessGone(pid_t pid, int timeoutMs);

} // namespace ludora::test
