#include "platform/SendKeys.h"

#include "platform/XExtensions.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstring>
#include <strings.h>
#include <vector>

namespace ludora::platform {

namespace {

struct KeyName {
    const char* name;
    KeySym keysym;
};

constexpr KeyName KeyNames[] = {
    {"left", XK_Left},    {"right", XK_Right}, {"up", XK_Up},      {"down", XK_Down},
    {"enter", XK_Return}, {"esc", XK_Escape},  {"pgup", XK_Prior}, {"pgdn", XK_Next},
};

bool ParseKeys(const char* keys, std::vector<KeySym>& out) {
    const char* p = keys;
    while (*p) {
        if (*p != '{')
            return false;
        const char* close = std::strchr(p, '}');
        if (!close)
            return false;
        const std::size_t length = static_cast<std::size_t>(close - p - 1);
        KeySym found = NoSymbol;
        for (const KeyName& key : KeyNames) {
            if (std::strlen(key.name) == length && strncasecmp(key.name, p + 1, length) == 0)
                found = key.keysym;
        }
        if (found == NoSymbol)
            return false;
        out.push_back(found);
        p = close + 1;
    }
    return !out.empty();
}

// One connection for the whole run: the joystick timer types up to twenty
// times a second, too often to connect each time. It is never closed; the
// kernel drops it at exit, when the server may already be gone.
Display* KeyboardDisplay() {
    static Display* display = nullptr;
    static bool hasXTest = false;
    if (!display) {
        display = XOpenDisplay(nullptr);
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        hasXTest = display && XTest() && XTest()->XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    }
    return hasXTest ? display : nullptr;
}

} // namespace

bool SendKeys(const char* keys, bool /*wait*/) {
    std::vector<KeySym> keysyms;
    if (!keys || !ParseKeys(keys, keysyms))
        return false;
    Display* display = KeyboardDisplay();
    if (!display)
        return false;
    std::vector<KeyCode> keycodes;
    for (KeySym keysym : keysyms) {
        const KeyCode code = XKeysymToKeycode(display, keysym);
        if (code == 0)
            return false;
        keycodes.push_back(code);
    }
    for (KeyCode code : keycodes) {
        XTest()->XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTest()->XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    // Taken by the server, not only written: what this program does next
    // through another connection comes after the keys.
    XSync(display, False);
    return true;
}

} // namespace ludora::platform
