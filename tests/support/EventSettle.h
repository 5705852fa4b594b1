#pragma once

#include <QAbstractNativeEventFilter>

struct _XDisplay;

namespace ludora::test {

// Waits until this program has handled every event the X server sent it so
// far: a property change made now on window comes back after all of them,
// since one client's events arrive in the order the server made them. Keys
// typed by the program itself count once its typing has reached the server.
class EventSettle : public QAbstractNativeEventFilter {
public:
    EventSettle();
    ~EventSettle() override;
    EventSettle(const EventSettle&) = delete;
    EventSettle& operator=(const EventSettle&) = delete;

    // False when the change never came back within timeoutMs.
    bool Settle(unsigned long window, int timeoutMs = 5000);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_atom = 0;
    unsigned long m_sent = 0;
    unsigned long m_seen = 0;
};

} // namespace ludora::test
