#include "X11Windows.h"

#include "XErrorTrap.h"
#include "XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ludora::test {

namespace {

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
    return pid && pid->size() == 1 ? static_cast<pid_t>(pid->front()) : 0;
}

} // namespace

bool HasViewableWindow(Display* d, pid_t pid, const QString& name) {
    // Windows of other clients may vanish between the tree query and the look at them.
    platform::XErrorTrap trap(d);
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable)
            continue;
        found = WindowPid(d, children[i]) == pid && WindowName(d, children[i]) == name;
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace ludora::test
