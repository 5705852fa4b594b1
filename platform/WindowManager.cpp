/*
 * Talks to an EWMH window manager through properties on the root window and client messages sent
 * to the root. Each public call first confirms a manager with ManagerRuns under an XErrorTrap,
 * because the check window it follows can be destroyed at any moment. Running and Activate use the
 * shared connection. RequestFrameExtents opens its own connection, selects property changes on the
 * window there, sends its request and polls that connection's socket until the answer comes or the
 * time runs out.
 */
#include "platform/WindowManager.h"

// Qt before Xlib, whose macros break Qt's headers.
#include <QElapsedTimer>

#include "platform/XConnection.h"
#include "platform/XErrorTrap.h"
#include "platform/XHandles.h"
#include "platform/XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <poll.h>

namespace ludora::platform {

namespace {

bool ManagerRuns(Display* d) {
    const Atom check = XConnection::Intern("_NET_SUPPORTING_WM_CHECK");
    const auto fromRoot = ReadListProperty(d, DefaultRootWindow(d), check, XA_WINDOW);
    // A property that is unset, of another type, or not exactly one window counts as no manager.
    if (!fromRoot || fromRoot->size() != 1)
        return false;
    const auto fromCheck = ReadListProperty(d, fromRoot->front(), check, XA_WINDOW);
    return fromCheck && fromCheck->size() == 1 && fromCheck->front() == fromRoot->front();
}

bool Supports(Display* d, const char* hint) {
    const auto supported = ReadListProperty(d, DefaultRootWindow(d), XConnection::Intern("_NET_SUPPORTED"), XA_ATOM);
    const Atom wanted = XConnection::Intern(hint);
    return supported && std::find(supported->begin(), supported->end(), wanted) != supported->end();
}

std::optional<FrameExtents> ReadFrameExtents(Display* d, Window w, Atom property) {
    const auto values = ReadListProperty(d, w, property, XA_CARDINAL);
    // Anything other than exactly four cardinals counts as no answer. For example, {2, 2, 30, 2}
    // gives left 2, right 2, top 30, bottom 2.
    if (!values || values->size() != 4)
        return std::nullopt;
    // Order on the wire: left, right, top, bottom.
    return FrameExtents{static_cast<int>((*values)[0]), static_cast<int>((*values)[1]), static_cast<int>((*values)[2]),
                        static_cast<int>((*values)[3])};
}

} // namespace

bool WindowManager::Running() {
    Display* d = XConnection::Get();
    if (!d)
        return false;
    // The check window may be gone between the two reads: that is no manager.
    XErrorTrap trap(d);
    return ManagerRuns(d);
}

bool WindowManager::Activate(WindowId window) {
    Display* d = XConnection::Get();
    if (!d || window == 0)
        return false;
    XErrorTrap trap(d);
    if (!ManagerRuns(d))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XConnection::Intern("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: pager
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    // EWMH managers take such requests when they are sent to the root with these two masks. The
    // window concerned travels in the event's window field.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
    return true;
}

std::optional<FrameExtents> WindowManager::RequestFrameExtents(WindowId window, int timeoutMs) {
    DisplayPtr dpy(XOpenDisplay(nullptr));
    if (!dpy || window == 0)
        return std::nullopt;
    Display* d = dpy.get();
    // This is declared after dpy so that it is destroyed first: its destructor syncs on d, which
    // must still be open then.
    XErrorTrap trap(d);
    if (!ManagerRuns(d) || !Supports(d, "_NET_REQUEST_FRAME_EXTENTS"))
        return std::nullopt;
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    // Selected before asking, so the answer cannot slip by unseen.
    XSelectInput(d, window, PropertyChangeMask);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(d);
    QElapsedTimer elapsed;
    elapsed.start();
    // A timeoutMs of zero or less skips the wait and goes straight to the final read.
    while (elapsed.elapsed() < timeoutMs) {
        XEvent event;
        // Drains only this window's PropertyNotify events; changes to other properties are taken
        // off the queue and dropped.
        while (XCheckTypedWindowEvent(d, window, PropertyNotify, &event)) {
            if (event.xproperty.atom == extents && event.xproperty.state == PropertyNewValue)
                return ReadFrameExtents(d, window, extents);
        }
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        // The floor of 1 keeps a late remainder from going negative, which poll would take as
        // waiting without end.
        poll(&pfd, 1, static_cast<int>(std::max<qint64>(1, timeoutMs - elapsed.elapsed())));
        // Moves what has arrived on the socket into Xlib's queue, where the next
        // XCheckTypedWindowEvent finds it.
        XEventsQueued(d, QueuedAfterReading);
    }
    // A manager that answered before we listened has set it all the same.
    return ReadFrameExtents(d, window, extents);
}

} // namespace ludora::platform
