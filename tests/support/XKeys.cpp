/*
 * Fakes key presses through the XTest extension, opening a display connection of its own on each
 * call and closing it before returning.
 */
#include "tests/support/XKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace ludora::test {

bool SendKeyBurst(const QList<unsigned long>& keysyms) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    bool ok = true;
    for (unsigned long keysym : keysyms) {
        const KeyCode code = XKeysymToKeycode(d, keysym);
        // A keysym with no keycode in the current map is skipped and makes the result false, while
        // the other keys are still sent.
        if (code == 0) {
            ok = false;
            continue;
        }
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    // Waits until the server has handled every event before the connection closes.
    XSync(d, False);
    XCloseDisplay(d);
    return ok;
}

bool HoldKey(unsigned long keysym, int heldMs) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (code != 0) {
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        // Synced before the sleep, so the press reaches the server when the hold starts rather
        // than together with the release.
        XSync(d, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMs));
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return code != 0;
}

} // namespace ludora::test
