#include "platform/KeyboardFocus.h"

#include "platform/WindowManager.h"
#include "platform/XConnection.h"
#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>

namespace ludora::platform {

bool KeyboardFocus::Give(WindowId window) {
    if (window == 0)
        return false;
    if (WindowManager::Activate(window))
        return true;
    Display* d = XConnection::Get();
    if (!d)
        return false;
    XErrorTrap trap(d);
    XWindowAttributes attributes{};
    // A focus on a window that is not viewable is an error, and the window
    // may have gone since it was found.
    if (!XGetWindowAttributes(d, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XRaiseWindow(d, window);
    // CurrentTime: a toolkit's own timestamp may be older than the focus
    // change another program made, and the server would ignore the request.
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    return !trap.Failed();
}

WindowId KeyboardFocus::Current() {
    Display* d = XConnection::Get();
    if (!d)
        return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d))
        return 0;
    return focus;
}

} // namespace ludora::platform
