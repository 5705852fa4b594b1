/*
 * Finds the desktop's dock panels and hides or shows them, using one short-lived X connection per
 * call. ForEachDock opens the connection, traps X errors and looks up the four atoms. It gathers
 * candidates from the window tree and the root's client list, and hands each window whose type
 * list holds the dock atom, with its attributes, to an action. HideAll marks each mapped panel
 * before unmapping and withdrawing it. ShowAll clears the mark wherever it finds one and maps only
 * the marked panels that are still unmapped.
 */
#include "platform/DockPanels.h"

#include "platform/XErrorTrap.h"
#include "platform/XHandles.h"
#include "platform/XProperties.h"
#include "platform/XWindowTree.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ludora::platform {

namespace {

// Set on a panel we unmapped; it outlives our process, so a later run can
// still give back what a killed one took.
constexpr const char* HiddenMark = "_LUDORA_HIDDEN_PANEL";

// Atoms are per server, so they are looked up by name on every connection and then compared
// against property types and values.
struct Atoms {
    Atom windowType;
    Atom dock;
    Atom clientList;
    Atom hidden;
};

// An absent or unreadable property gives an empty list, so a window without a type is simply no
// dock.
std::vector<Atom> AtomList(Display* d, Window w, Atom property) {
    return ReadListProperty(d, w, property, XA_ATOM).value_or(std::vector<unsigned long>{});
}

std::vector<Window> ClientList(Display* d, Atom property) {
    return ReadListProperty(d, DefaultRootWindow(d), property, XA_WINDOW).value_or(std::vector<unsigned long>{});
}

bool IsDock(Display* d, Window w, const Atoms& atoms) {
    const std::vector<Atom> types = AtomList(d, w, atoms.windowType);
    return std::find(types.begin(), types.end(), atoms.dock) != types.end();
}

// Root's children, their children (clients inside window-manager frames)
// and the manager's client list, without duplicates.
std::vector<Window> FindDocks(Display* d, const Atoms& atoms) {
    // The tree and the client list often name the same window; sorting and then std::unique drop
    // the repeats, e.g. {5, 3, 5} becomes {3, 5}, so no panel is acted on twice.
    std::vector<Window> candidates = TopLevelAndFramedWindows(d);
    for (Window client : ClientList(d, atoms.clientList))
        candidates.push_back(client);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<Window> docks;
    for (Window w : candidates) {
        if (IsDock(d, w, atoms))
            docks.push_back(w);
    }
    return docks;
}

// Reads at most one long of the mark, of any type; only the returned type matters, since an absent
// property comes back with type None.
bool HasMark(Display* d, Window w, Atom mark) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const bool ok =
        XGetWindowProperty(d, w, mark, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data) == Success;
    XPtr<unsigned char> owner(data);
    return ok && type != None;
}

// Returns how many windows the action reported true for; 0 without an X server.
template <typename Action> int ForEachDock(Action action) {
    DisplayPtr dpy(XOpenDisplay(nullptr));
    if (!dpy)
        return 0;
    Display* d = dpy.get();
    // Windows can vanish between listing and acting; that is no failure.
    XErrorTrap trap(d);
    const Atoms atoms{XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False),
                      XInternAtom(d, "_NET_CLIENT_LIST", False), XInternAtom(d, HiddenMark, False)};
    int count = 0;
    for (Window w : FindDocks(d, atoms)) {
        XWindowAttributes attributes;
        // A window whose attributes cannot be read is skipped.
        if (XGetWindowAttributes(d, w, &attributes) && action(d, w, attributes, atoms))
            ++count;
    }
    // Waits for the server to process the queued requests while the trap is still in place, before
    // the connection closes.
    XSync(d, False);
    return count;
}

} // namespace

int DockPanels::HideAll() {
    return ForEachDock([](Display* d, Window w, const XWindowAttributes& attributes, const Atoms& atoms) {
        // A panel already unmapped gets no mark, so one its owner unmapped is never mapped by
        // ShowAll.
        if (attributes.map_state == IsUnmapped)
            return false;
        const unsigned char one = 1;
        // Marked before the unmap, so a run killed right after still leaves a mark that a later
        // ShowAll can find.
        XChangeProperty(d, w, atoms.hidden, XA_CARDINAL, 8, PropModeReplace, &one, 1);
        XUnmapWindow(d, w);
        // ICCCM withdrawal, so a window manager lets go of the panel too.
        XEvent event{};
        event.xunmap.type = UnmapNotify;
        event.xunmap.event = DefaultRootWindow(d);
        event.xunmap.window = w;
        event.xunmap.from_configure = False;
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        return true;
    });
}

int DockPanels::ShowAll() {
    return ForEachDock([](Display* d, Window w, const XWindowAttributes& attributes, const Atoms& atoms) {
        if (!HasMark(d, w, atoms.hidden))
            return false;
        // The mark is cleared even on a panel that is mapped again, so a later ShowAll cannot map
        // it once its owner unmaps it; such a panel is not counted.
        XDeleteProperty(d, w, atoms.hidden);
        if (attributes.map_state != IsUnmapped)
            return false;
        XMapWindow(d, w);
        return true;
    });
}

} // namespace ludora::platform
