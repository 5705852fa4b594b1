#pragma once

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace ludora::test {

// A light cabinet desktop on the current X server: openbox as the window
// manager (its stock configuration) and a tint2 panel along the bottom edge
// in a colour nothing else uses. Both are ended by PID in the destructor and
// die with the test process.
class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Both run, the manager answers and the panel is up.
    bool Running() const { return m_running; }
    // Why it is not running: the step that failed and the programs' output.
    QString Failure() const;
    pid_t PanelPid() const { return m_tint2; }

    // The session of this test process, if any.
    static DesktopSession* Current();

    static constexpr int PanelHeight = 30;
    static QColor PanelColour() { return QColor(0xFF, 0x00, 0xFF); }

private:
    QTemporaryDir m_config;
    pid_t m_openbox = -1;
    pid_t m_tint2 = -1;
    bool m_running = false;
};

struct DockState {
    unsigned long window = 0;
    QRect geometry; // on the root
    bool viewable = false;
    pid_t pid = 0; // _NET_WM_PID, 0 when unset
};

// Every panel window (_NET_WM_WINDOW_TYPE_DOCK) on the root or inside a
// window manager's frame, mapped or not.
std::vector<DockState> DockWindows();

bool AnyDockViewable();
// Every window of the session's panel is viewable and as wide as the screen:
// the desktop is as the user left it, nothing kept hidden.
bool PanelShownAcross(int screenWidth);

// Pid owning the window that has the keyboard focus (walking up to the
// top-level that carries _NET_WM_PID); 0 when none is known.
pid_t FocusOwnerPid();

// A top-level window as the window manager and other clients see it.
struct ManagedWindow {
    QRect client;           // on the root
    QRect frame;            // the client grown by _NET_FRAME_EXTENTS
    bool framed = false;    // the manager has set _NET_FRAME_EXTENTS
    QSize minSize, maxSize; // WM_NORMAL_HINTS; invalid when not given
    unsigned long transientFor = 0;
    QStringList state;   // _NET_WM_STATE, atom names
    QStringList allowed; // _NET_WM_ALLOWED_ACTIONS, atom names
};
std::optional<ManagedWindow> DescribeWindow(unsigned long window);

// The manager's stacking order, topmost first (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> StackingTopFirst();

// Window that has the keyboard focus, as X says.
unsigned long FocusWindow();

// Asks the manager to activate the window, as a pager or a click would, and
// returns once the manager has handled the request (false if it did not
// answer within 5 s).
bool RequestActivation(unsigned long window);

// How many pixels of the screen rectangle have exactly the given colour.
int CountScreenPixels(const QRect& area, const QColor& colour);

} // namespace ludora::test
