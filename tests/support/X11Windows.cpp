/*
 * Looks on an X display for a viewable top-level window of a given process with a given title.
 * Candidates come from the top-level and window-manager frame list. Each is checked for map state,
 * then _NET_WM_PID, then _NET_WM_NAME, all under an error trap. HasWindow does the same over a
 * connection it opens and closes itself.
 */
#include "tests/support/X11Windows.h"

#include "platform/XErrorTrap.h"
#include "platform/XProperties.h"
#include "platform/XWindowTree.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace ludora::test {

namespace {

// Asks for at most 1024 32-bit units, 4096 bytes of title. A title of another type, or none at
// all, leaves the name empty.
QString WindowName(Display* d, Window w) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    QString name;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data)
        name = QString::fromUtf8(reinterpret_cast<char*>(data), static_cast<qsizetype>(count));
    if (data)
        XFree(data);
    return name;
}

pid_t WindowPid(Display* d, Window w) {
    const auto pid = platform::ReadListProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL);
    // Gives 0 when the property is missing or does not hold exactly one value.
    return pid && pid->size() == 1 ? static_cast<pid_t>(pid->front()) : 0;
}

} // namespace

bool HasViewableWindow(Display* d, pid_t pid, const QString& name) {
    return FindViewableWindow(d, pid, name) != 0;
}

unsigned long FindViewableWindow(Display* d, pid_t pid, const QString& name) {
    // Windows of other clients may vanish between the tree query and the look at them.
    platform::XErrorTrap trap(d);
    // A window manager puts each client inside a frame of its own.
    for (Window w : platform::TopLevelAndFramedWindows(d)) {
        XWindowAttributes attrs;
        // A window that vanished makes XGetWindowAttributes fail, and the trap absorbs the X
        // error.
        if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable)
            continue;
        // The first matching window in list order is returned.
        if (WindowPid(d, w) == pid && WindowName(d, w) == name)
            return w;
    }
    return 0;
}

bool HasWindow(pid_t pid, const QString& name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const bool found = HasViewableWindow(d, pid, name);
    XCloseDisplay(d);
    return found;
}

} // namespace ludora::test
