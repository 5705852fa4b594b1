/*
 * Makes a settle point in this program's X event stream. Settle changes a property on a window
 * through its own display connection, and the native filter counts property notifications for that
 * atom as the toolkit reads them. The wait ends once that count has caught up with the changes
 * made.
 */
#include "tests/support/EventSettle.h"

#include "tests/support/Wait.h"

#include <QCoreApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xproto.h>

namespace ludora::test {

EventSettle::EventSettle() {
    m_display = XOpenDisplay(nullptr);
    if (m_display)
        m_atom = XInternAtom(m_display, "LUDORA_TEST_SETTLE", False);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

EventSettle::~EventSettle() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (m_display)
        XCloseDisplay(m_display);
}

bool EventSettle::Settle(unsigned long window, int timeoutMs) {
    if (!m_display || window == 0)
        return false;
    const long stamp = static_cast<long>(++m_sent);
    XChangeProperty(m_display, window, m_atom, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&stamp), 1);
    // XSync makes sure the server has the change before the wait begins.
    XSync(m_display, False);
    const bool back = WaitFor([&] { return m_seen >= m_sent; }, timeoutMs);
    // The toolkit hands on what it read in the same pass.
    QCoreApplication::processEvents();
    return back;
}

bool EventSettle::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masking with 0x7f drops the bit that marks events sent by SendEvent.
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
        static_cast<const xcb_property_notify_event_t*>(message)->atom == m_atom)
        ++m_seen;
    return false;
}

} // namespace ludora::test
