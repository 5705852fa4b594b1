/*
 * Tests screen-mode switching, per-display crash records and dock-panel hiding against an Xvfb
 * server of 1920x1200 that main starts. DisplayModeTest adds three output modes once for the suite
 * and switches to the server's own mode before and after each test, so each test begins at
 * 1920x1200 with refresh 0. Modes are checked both through DisplayMode::Current and through the
 * root size seen by a fresh connection. The panel test builds its own typed windows, and the last
 * test points DISPLAY at a display with no server.
 */
#include "platform/DisplayMode.h"
#include "platform/DisplayModeRecord.h"
#include "platform/DockPanels.h"
#include "tests/support/TestMain.h"
#include "tests/support/XRandrModes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// Last: Xlib's macros (None, Bool) clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using ludora::platform::DisplayMode;
using ludora::platform::DisplayModeRecord;
using ludora::platform::DockPanels;
using ludora::platform::ScreenMode;

namespace {

// The Xvfb screen size handed to main, and the mode the fixture switches back to.
constexpr int ServerWidth = 1920;
constexpr int ServerHeight = 1200;

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

// A new connection per call, closed by XCloseDisplay when the pointer goes; it holds null if no
// server answers.
DisplayPtr Connect() {
    return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay);
}

// What a fresh client sees as the root window's size.
std::pair<int, int> RootSize() {
    DisplayPtr d = Connect();
    Window root;
    int x, y;
    unsigned int w = 0, h = 0, border, depth;
    XGetGeometry(d.get(), DefaultRootWindow(d.get()), &root, &x, &y, &w, &h, &border, &depth);
    return {static_cast<int>(w), static_cast<int>(h)};
}

// A switch that changed what DisplayMode reports but not the root window's size fails here, and so
// does the reverse.
void ExpectMode(int width, int height, int refreshHz) {
    const std::optional<ScreenMode> mode = DisplayMode::Current();
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->width, width);
    EXPECT_EQ(mode->height, height);
    EXPECT_EQ(mode->refreshHz, refreshHz);
    EXPECT_EQ(RootSize(), std::make_pair(width, height));
}

class DisplayModeTest : public ::testing::Test {
protected:
    // Runs once before any test in the suite; 800x600 gets two refresh rates for the preference
    // test.
    static void SetUpTestSuite() {
        ASSERT_TRUE(ludora::test::AddOutputMode(1024, 768, 60));
        ASSERT_TRUE(ludora::test::AddOutputMode(800, 600, 60));
        ASSERT_TRUE(ludora::test::AddOutputMode(800, 600, 75));
    }
    // Every test starts and ends in the server's own mode.
    void SetUp() override { ASSERT_TRUE(DisplayMode::Switch(ServerWidth, ServerHeight, 0)); }
    void TearDown() override { EXPECT_TRUE(DisplayMode::Switch(ServerWidth, ServerHeight, 0)); }
};

TEST_F(DisplayModeTest, SwitchesAndRestoresTheSavedMode) {
    const std::optional<ScreenMode> saved = DisplayMode::Current();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->width, ServerWidth);
    EXPECT_EQ(saved->height, ServerHeight);
    EXPECT_EQ(saved->refreshHz, 0); // Xvfb's own mode has no timings

    // saved->refreshHz is 0, which no 1024x768 mode has, so the switch lands on the only one, at
    // 60 Hz.
    EXPECT_TRUE(DisplayMode::Switch(1024, 768, saved->refreshHz));
    ExpectMode(1024, 768, 60);
    EXPECT_TRUE(DisplayMode::Switch(1024, 768, 60)); // already there
    ExpectMode(1024, 768, 60);

    EXPECT_TRUE(DisplayMode::Switch(saved->width, saved->height, saved->refreshHz));
    ExpectMode(ServerWidth, ServerHeight, 0);
}

TEST_F(DisplayModeTest, AbsentSizeLeavesTheModeAlone) {
    // 1234x567 is not among the modes, and zero or negative sizes are refused; each call returns
    // false and the mode stays unchanged.
    EXPECT_FALSE(DisplayMode::Switch(1234, 567, 60));
    EXPECT_FALSE(DisplayMode::Switch(0, 0, 0));
    EXPECT_FALSE(DisplayMode::Switch(-800, 600, 60));
    ExpectMode(ServerWidth, ServerHeight, 0);
}

TEST_F(DisplayModeTest, PrefersTheRequestedRefreshRate) {
    struct Step {
        int requestHz;
        int expectHz;
    };
    // Without a match the current mode is kept when it has the size, else
    // the fastest one is taken.
    const Step steps[] = {{60, 60}, {75, 75}, {60, 60}, {50, 60}, {0, 60}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.requestHz);
        EXPECT_TRUE(DisplayMode::Switch(800, 600, step.requestHz));
        ExpectMode(800, 600, step.expectHz);
    }
    // From 1920x1200 no 800x600 mode is current, so a 50 Hz request with no match takes 75, the
    // faster of its two rates. After the {50, 60} step it kept 60 because the current mode already
    // had the size.
    ASSERT_TRUE(DisplayMode::Switch(ServerWidth, ServerHeight, 0));
    EXPECT_TRUE(DisplayMode::Switch(800, 600, 50));
    ExpectMode(800, 600, 75);
}

// Creates a window mapped on the test's own connection, as a panel or an
// application would.
Window MakeWindow(Display* d, Window parent, const char* type, bool map) {
    // 200x30 at the origin; a non-null type sets _NET_WM_WINDOW_TYPE to that one atom.
    const Window w = XCreateSimpleWindow(d, parent, 0, 0, 200, 30, 0, 0, 0);
    if (type) {
        const Atom typeAtom = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        const Atom value = XInternAtom(d, type, False);
        XChangeProperty(d, w, typeAtom, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value),
                        1);
    }
    if (map)
        XMapWindow(d, w);
    return w;
}

bool Mapped(Display* d, Window w) {
    XWindowAttributes attributes;
    // Any state but unmapped counts, so a mapped window under an unmapped parent still counts as
    // mapped.
    return XGetWindowAttributes(d, w, &attributes) && attributes.map_state != IsUnmapped;
}

// Records of two displays of the same user stay apart.
TEST(DisplayModeRecordTest, EachDisplayReadsOnlyItsOwnRecord) {
    // Put back however the test ends: the other tests talk to the server.
    struct RestoreDisplay {
        std::optional<std::string> value;
        // Runs on every exit, including an ASSERT that returns early.
        ~RestoreDisplay() {
            if (value)
                setenv("DISPLAY", value->c_str(), 1);
            else
                unsetenv("DISPLAY");
        }
    } restore{std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt};
    // Each DISPLAY value selects its own record, so :72 must not see what was written under :71.
    setenv("DISPLAY", ":71", 1);
    ASSERT_TRUE(DisplayModeRecord::Write({1600, 1200, 60}));
    setenv("DISPLAY", ":72", 1);
    EXPECT_FALSE(DisplayModeRecord::Read());
    ASSERT_TRUE(DisplayModeRecord::Write({800, 600, 0}));
    setenv("DISPLAY", ":71", 1);
    const auto mine = DisplayModeRecord::Read();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->width, 1600);
    EXPECT_EQ(mine->height, 1200);
    EXPECT_EQ(mine->refreshHz, 60);
    DisplayModeRecord::Remove();
    EXPECT_FALSE(DisplayModeRecord::Read());
    // :72.0 names the same display as :72 with a screen number, so it finds the record written
    // there.
    setenv("DISPLAY", ":72.0", 1);
    const auto sameDisplay = DisplayModeRecord::Read();
    ASSERT_TRUE(sameDisplay) << "the same display with its screen number";
    EXPECT_EQ(sameDisplay->width, 800);
    DisplayModeRecord::Remove();
}

TEST(DockPanelsTest, HidesAndShowsOnlyPanels) {
    DisplayPtr dpy = Connect();
    ASSERT_TRUE(dpy);
    Display* d = dpy.get();
    const Window root = DefaultRootWindow(d);
    const Window panel = MakeWindow(d, root, "_NET_WM_WINDOW_TYPE_DOCK", true);
    const Window frame = MakeWindow(d, root, nullptr, true); // a window manager's frame
    const Window framedPanel = MakeWindow(d, frame, "_NET_WM_WINDOW_TYPE_DOCK", true);
    const Window normal = MakeWindow(d, root, "_NET_WM_WINDOW_TYPE_NORMAL", true);
    const Window ownerHidden = MakeWindow(d, root, "_NET_WM_WINDOW_TYPE_DOCK", false);
    XSync(d, False);

    // Only the two mapped docks are hidden, one of them under a non-root frame; the unmapped dock
    // is left alone. ShowAll later maps back just those two, and a second call of either finds
    // nothing.
    EXPECT_EQ(DockPanels::HideAll(), 2);
    EXPECT_FALSE(Mapped(d, panel));
    EXPECT_FALSE(Mapped(d, framedPanel));
    EXPECT_TRUE(Mapped(d, normal));
    EXPECT_TRUE(Mapped(d, frame));
    EXPECT_EQ(DockPanels::HideAll(), 0);

    EXPECT_EQ(DockPanels::ShowAll(), 2);
    EXPECT_TRUE(Mapped(d, panel));
    EXPECT_TRUE(Mapped(d, framedPanel));
    EXPECT_FALSE(Mapped(d, ownerHidden));
    EXPECT_EQ(DockPanels::ShowAll(), 0);

    // framedPanel is destroyed with its parent frame; afterwards both calls find no panels left.
    XDestroyWindow(d, panel);
    XDestroyWindow(d, frame);
    XDestroyWindow(d, normal);
    XDestroyWindow(d, ownerHidden);
    XSync(d, False);
    EXPECT_EQ(DockPanels::HideAll(), 0);
    EXPECT_EQ(DockPanels::ShowAll(), 0);
}

TEST(NoXServerTest, EverythingFailsQuietly) {
    // Put back only after the checks, so the tests that follow reach Xvfb again.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":65000", 1);
    EXPECT_FALSE(DisplayMode::Current().has_value());
    EXPECT_FALSE(DisplayMode::Switch(1024, 768, 60));
    EXPECT_EQ(DockPanels::HideAll(), 0);
    EXPECT_EQ(DockPanels::ShowAll(), 0);
    setenv("DISPLAY", display.c_str(), 1);
}

} // namespace

int main(int argc, char** argv) {
    // Starts an Xvfb server at the given size, runs every test against it and returns their
    // result.
    return ludora::test::RunTestsOnXvfb(argc, argv, ServerWidth, ServerHeight, [] { return RUN_ALL_TESTS(); });
}
