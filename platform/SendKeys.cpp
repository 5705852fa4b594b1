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
    Key key;
    const char* name;
    const char* text;
    KeySym keysym;
};

constexpr KeyName KeyNames[] = {
    {Key::Left, "left", "{left}", XK_Left},       {Key::Right, "right", "{right}", XK_Right},
    {Key::Up, "up", "{up}", XK_Up},               {Key::Down, "down", "{down}", XK_Down},
    {Key::Enter, "enter", "{enter}", XK_Return},  {Key::Esc, "esc", "{esc}", XK_Escape},
    {Key::PgUp, "pgup", "{pgup}", XK_Prior},      {Key::PgDn, "pgdn", "{pgdn}", XK_Next},
};

const KeyName& NameOf(Key key) {
    for (const KeyName& name : KeyNames) {
        if (name.key == key)
            return name;
    }
    return KeyNames[0];
}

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

// Each keysym one press and one release, in order, taken by the server.
bool SendKeySyms(const std::vector<KeySym>& keysyms) {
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

} // namespace

const char* KeyText(Key key) {
    return NameOf(key).text;
}

bool SendKeys(const std::vector<Key>& keys) {
    std::vector<KeySym> keysyms;
    for (Key key : keys)
        keysyms.push_back(NameOf(key).keysym);
    return !keysyms.empty() && SendKeySyms(keysyms);
}

bool SendKeys(const char* keys, bool /*wait*/) {
    std::vector<KeySym> keysyms;
    if (!keys || !ParseKeys(keys, keysyms))
        return false;
    return SendKeySyms(keysyms);
}

} // namespace ludora::platform
