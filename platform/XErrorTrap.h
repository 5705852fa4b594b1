#pragma once

#include <X11/Xlib.h>

namespace ludora::platform {

// Catches protocol errors on one display for its lifetime, instead of
// Xlib's default handler ending the program. Errors of other displays go
// to the handler installed before. Not nestable and GUI thread only: Xlib's
// handler is process-wide.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : m_display(display) {
        s_display = display;
        s_failed = false;
        s_previous = XSetErrorHandler(&XErrorTrap::Handler);
    }
    ~XErrorTrap() {
        XSync(m_display, False);
        XSetErrorHandler(s_previous);
        s_display = nullptr;
        s_previous = nullptr;
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far.
    bool Failed() {
        XSync(m_display, False);
        return s_failed;
    }

private:
    static int Handler(Display* display, XErrorEvent* event) {
        if (display == s_display) {
            s_failed = true;
            return 0;
        }
        return s_previous ? s_previous(display, event) : 0;
    }

    Display* m_display;

    static inline Display* s_display = nullptr;
    static inline bool s_failed = false;
    static inline XErrorHandler s_previous = nullptr;
};

} // namespace ludora::platform
