#pragma once

// After any Qt header: Xlib's macros (Status, Bool) break Qt's.
#include <X11/Xlib.h>

namespace ludora::platform {

// The platform layer's one X connection for its window services (windows of
// a process, the keyboard focus, the window manager), opened at first use
// and kept: a running game is watched ten times a second, too often to
// connect each time. Reopened when $DISPLAY names another display than the
// one it was opened on, or when that server has gone. Errors are not
// trapped here: each caller traps its own (XErrorTrap). GUI thread only.
class XConnection {
public:
    // Null when no display can be opened.
    static Display* Get();
    // The atom of name on the current connection, asked of the server once
    // per connection; None without a display.
    static Atom Intern(const char* name);
    // Whether the server has the X-Resource extension (who owns a window).
    static bool HasXRes();
};

} // namespace ludora::platform
