#include "platform/DockPanelWatch.h"

#include "platform/DockPanels.h"
#include "platform/XHandles.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace ludora::platform {

// Our own connection: events selected on the root arrive only here.
struct DockPanelWatch::Connection {
    DisplayPtr display;
    Atom clientList = None;
};

DockPanelWatch::DockPanelWatch(QObject* parent) : QObject(parent) {}

DockPanelWatch::~DockPanelWatch() {
    Stop();
}

bool DockPanelWatch::Start() {
    if (!m_connection) {
        DisplayPtr display(XOpenDisplay(nullptr));
        if (display) {
            Display* d = display.get();
            m_connection =
                std::make_unique<Connection>(Connection{std::move(display), XInternAtom(d, "_NET_CLIENT_LIST", False)});
            // Without a manager a panel maps itself on the root; with one its
            // frame is mapped there and the client list changes.
            XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask | PropertyChangeMask);
            XFlush(d);
            m_notifier = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, &DockPanelWatch::ReadEvents);
        }
    }
    // Selected before hiding, so a panel showing in between is not missed.
    DockPanels::HideAll();
    return m_connection != nullptr;
}

void DockPanelWatch::Stop() {
    delete m_notifier;
    m_notifier = nullptr;
    m_connection.reset();
}

void DockPanelWatch::ReadEvents() {
    if (!m_connection)
        return;
    Display* d = m_connection->display.get();
    bool changed = false;
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == MapNotify ||
            (event.type == PropertyNotify && event.xproperty.atom == m_connection->clientList))
            changed = true;
    }
    if (changed)
        DockPanels::HideAll();
}

} // namespace ludora::platform
