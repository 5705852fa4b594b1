#include "WindowManager.h"

#include "XErrorTrap.h"
#include "XHandles.h"
#include "XProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ludora::platform {

namespace {

bool ManagerRuns(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto fromRoot = ReadListProperty(d, DefaultRootWindow(d), check, XA_WINDOW);
    if (!fromRoot || fromRoot->size() != 1)
        return false;
    const auto fromCheck = ReadListProperty(d, fromRoot->front(), check, XA_WINDOW);
    return fromCheck && fromCheck->size() == 1 && fromCheck->front() == fromRoot->front();
}

} // namespace

bool WindowManager::Running() {
    DisplayPtr dpy(XOpenDisplay(nullptr));
    if (!dpy)
        return false;
    // The check window may be gone between the two reads: that is no manager.
    XErrorTrap trap(dpy.get());
    return ManagerRuns(dpy.get());
}

bool WindowManager::Activate(WindowId window) {
    DisplayPtr dpy(XOpenDisplay(nullptr));
    if (!dpy || window == 0)
        return false;
    Display* d = dpy.get();
    XErrorTrap trap(d);
    if (!ManagerRuns(d))
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: pager
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(d, False);
    return true;
}

} // namespace ludora::platform
