// The front end on a real desktop: openbox managing the windows and a tint2
// panel that restarts itself whenever the screen size changes.
#include "tests/support/FrontEndFixture.h"

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/uFrmMain.h"
#include "frontend/uFrmSplash.h"
#include "platform/DisplayMode.h"
#include "platform/ProcessWindows.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestEmuLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/XKeys.h"
#include "tests/support/XRandrModes.h"
#include "widgets/Application.h"
#include "widgets/ListBox.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>
#include <optional>
#include <unistd.h>

using namespace ludora;
using namespace ludora::test;

namespace {

// The test emulator's path comes from a build-time macro.
const QString TestEmu = QStringLiteral(LUDORA_TESTEMU_PATH);
// The size of the desktop before the front end starts; main also adds a 1024x768 mode, which the
// front end switches to for its run.
constexpr int ScreenWidth = 1600;
constexpr int ScreenHeight = 1200;

// The panel's rectangle along the bottom edge: for 1024x768 it spans x 0 to 1024 and starts at y =
// 768 - PanelHeight.
QRect BottomStrip(int width, int height) {
    return QRect(0, height - DesktopSession::PanelHeight, width, DesktopSession::PanelHeight);
}

class DesktopTest : public FrontEndFixture {
protected:
    void SetUp() override {
        // Fails at once when no desktop session is running, before the fixture builds anything.
        ASSERT_NE(DesktopSession::Current(), nullptr);
        FrontEndFixture::SetUp();
        // If the base SetUp failed fatally, the panel wait would only pile further failures onto
        // it.
        if (HasFatalFailure())
            return;
        // Each test starts from the desktop as the user left it.
        ASSERT_TRUE(WaitFor([] { return PanelShownAcross(ScreenWidth); }, 10000));
    }

    // The single system "Emu" runs the test emulator; the quotes keep its path as one argument
    // even if it holds spaces.
    void StartFrontEnd() {
        MakeDatabase(m_exe + "data.fdb", ConfigRow{},
                     {{"Emu", "*.smc", "\"" + TestEmu + "\"", m_work.path() + "/", m_roms, 1}});
        ShowFrontEnd();
    }

    // Return on the systems list loads the games, the named row is selected and Return launches
    // it; the ASSERT ends only this helper if the name is not listed.
    void LaunchGame(const QString& name) {
        QTest::keyClick(m_form->lkplstbxSystems, Qt::Key_Return);
        widgets::ListBox* roms = m_form->lstbxRoms;
        const int row = roms->FindRow(name);
        ASSERT_GE(row, 0);
        roms->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(roms, Qt::Key_Return);
    }

    // All three must hold: X focus in this process, the main window active, and Qt's focus on the
    // games list, because X focus and Qt focus can disagree.
    bool GamesListHasKeyboard() {
        return FocusOwnerPid() == getpid() && m_form->isActiveWindow() &&
               QApplication::focusWidget() == m_form->lstbxRoms;
    }
};

TEST_F(DesktopTest, WholeScreenWithoutPanelForTheRunAndEverythingBackAtClose) {
    ASSERT_TRUE(WaitFor(
        [] { return CountScreenPixels(BottomStrip(ScreenWidth, ScreenHeight), DesktopSession::PanelColour()) > 0; },
        5000))
        << "the panel shows before the start";
    StartFrontEnd();
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1024);
    EXPECT_TRUE(WaitFor([&] { return m_form->geometry() == QRect(0, 0, 1024, 768); }, 5000))
        << "geometry " << m_form->geometry().width() << "x" << m_form->geometry().height() << "+"
        << m_form->geometry().x() << "+" << m_form->geometry().y();

    // The panel restarts for the new size: a new panel window, sized for it.
    EXPECT_TRUE(WaitFor(
        [] {
            // A dock window 1024 wide shows that the panel came back sized for the new mode.
            for (const DockState& dock : DockWindows())
                if (dock.geometry.width() == 1024)
                    return true;
            return false;
        },
        10000));
    const QRect strip = BottomStrip(1024, 768);
    // Below the group boxes only the window's own background shows.
    const QRect bottomEdge(0, 761, 1024, 7);
    // A panel mapping itself is down again within moments; what counts is
    // that it never shows on the screen, where our window covers it.
    auto panelUnseen = [&] { return CountScreenPixels(strip, DesktopSession::PanelColour()) == 0; };
    // Down means no dock window is viewable and none of the panel's colour shows in the strip.
    auto panelDown = [&] { return !AnyDockViewable() && panelUnseen(); };
    EXPECT_TRUE(WaitFor(panelDown, 5000)) << "a panel is up during the run";
    EXPECT_TRUE(HoldsFor(panelUnseen, 1500));
    EXPECT_EQ(CountScreenPixels(bottomEdge, QColor(0x80, 0x80, 0x80)), bottomEdge.width() * bottomEdge.height())
        << "the main window reaches the bottom edge";

    // A panel that maps itself again goes down again.
    {
        // A separate X connection maps the panel's own dock windows, as a panel mapping itself
        // would; closing the display flushes the requests.
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        for (const DockState& dock : DockWindows())
            if (dock.pid == DesktopSession::Current()->PanelPid())
                XMapWindow(d, dock.window);
        XCloseDisplay(d);
    }
    EXPECT_TRUE(WaitFor(panelDown, 5000));
    EXPECT_TRUE(HoldsFor(panelUnseen, 500));

    m_form->close();
    // Closing the main window must restore the desktop's 1600-pixel mode.
    EXPECT_EQ(platform::DisplayMode::Current()->width, ScreenWidth);
    // Back as it was: panel shown at the old size, and none left hidden.
    EXPECT_TRUE(WaitFor([] { return PanelShownAcross(ScreenWidth); }, 10000));
    EXPECT_TRUE(WaitFor(
        [] { return CountScreenPixels(BottomStrip(ScreenWidth, ScreenHeight), DesktopSession::PanelColour()) > 0; },
        5000));
}

TEST_F(DesktopTest, EmulatorGetsTheKeyboardAndTheGamesListGetsItBack) {
    MakeFiles(m_roms, {"Game.smc"});
    struct Case {
        const char* what;
        bool closedByFrontEnd;
    };
    // Each case gets a fresh log and a fresh executable folder, so the database and the log belong
    // to that case alone.
    for (const Case c : {Case{"emulator quits by itself", false}, Case{"front end closes it", true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_log);
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        StartFrontEnd();
        LaunchGame("Game.smc");
        ASSERT_TRUE(EmulatorRunning);
        // The test emulator's log gives its pid, which the focus and stacking checks compare
        // against.
        auto log = ReadTestEmuLog(m_log, 10000);
        ASSERT_TRUE(log);
        EXPECT_TRUE(WaitFor([&] { return FocusOwnerPid() == log->pid; }, 10000)) << "focus at " << FocusOwnerPid();
        EXPECT_TRUE(WaitFor(
            [&] {
                // The front of the list is taken as the topmost window, as in the splash test
                // below.
                const std::vector<platform::WindowId> stack = platform::ProcessWindows::TopLevelWindows();
                return !stack.empty() && platform::ProcessWindows::WindowProcessId(stack.front()) == log->pid;
            },
            5000))
            << "emulator in front";
        const QRect strip = BottomStrip(1024, 768);
        EXPECT_TRUE(HoldsFor([&] { return CountScreenPixels(strip, DesktopSession::PanelColour()) == 0; }, 500))
            << "no panel over the emulator";
        EXPECT_FALSE(AnyDockViewable());

        if (c.closedByFrontEnd) {
            m_form->CloseEmulator();
        } else {
            // The test emulator quits on Esc: only the focused program gets it.
            ASSERT_TRUE(SendKeyBurst({XK_Escape}));
        }
        // Either way the emulator process must end before the keyboard is checked.
        EXPECT_TRUE(ProcessGone(log->pid, 10000));
        EXPECT_TRUE(WaitFor([&] { return GamesListHasKeyboard(); }, 10000));
        // And keys move the list again.
        ASSERT_TRUE(SendKeyBurst({XK_Down}));
        EXPECT_TRUE(WaitFor([&] { return m_form->lstbxRoms->currentRow() == 0 && m_form->isActiveWindow(); }, 2000));
        // Tidying before the next case: m_form.reset destroys the window, so the next
        // StartFrontEnd builds a new one.
        m_form->CloseEmulator();
        m_form->close();
        m_form.reset();
    }
}

TEST_F(DesktopTest, SplashCentredAndOnTop) {
    // The splash centres itself on the screen as the application sees it.
    ASSERT_TRUE(WaitFor(
        [] { return QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, ScreenWidth, ScreenHeight); }, 5000));
    TFrmSplash splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    // A 404x304 splash on 1600x1200 must sit at (598, 448).
    const QRect centred(QPoint((ScreenWidth - 404) / 2, (ScreenHeight - 304) / 2), QSize(404, 304));
    EXPECT_TRUE(WaitFor([&] { return splash.geometry() == centred; }, 3000))
        << splash.geometry().x() << "," << splash.geometry().y() << " " << splash.geometry().width() << "x"
        << splash.geometry().height();
    const std::vector<platform::WindowId> stack = platform::ProcessWindows::TopLevelWindows();
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.front(), splash.winId()) << "splash on top";
}

// Windows the front end opens over its full-screen main window: on top of
// it with the keyboard, the main window still whole-screen beneath, and the
// keyboard back on the main window once they close.
TEST_F(DesktopTest, BoxesAndTheArchivePickerAboveTheMainWindow) {
    MakeFiles(m_work.path(), {"set/", "set/a.smc"});
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(m_work.path() + "/set");
    // 7z runs inside the set folder, so the archive stores a.smc without any folder part.
    sevenZip.start("7z", {"a", "-bd", "-y", m_roms + "Set.7z", "a.smc"});
    ASSERT_TRUE(sevenZip.waitForFinished(60000) && sevenZip.exitCode() == 0) << sevenZip.readAll().toStdString();
    StartFrontEnd();
    ASSERT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 5000));

    struct Case {
        const char* what;
        std::function<void()> open;
        std::optional<QRect> geometry; // where the window must be, if fixed
        QWidget* (*focusAfter)(TFrmMain&);
    };
    // After a message box the keyboard returns to the systems list, and after the picker it
    // returns to the games list. The picker is fixed at (200, 218) on 1024x768.
    const Case cases[] = {
        {"message box", [] { widgets::ShowMessage("Error getting ROMs from /nowhere/", "Error"); }, std::nullopt,
         [](TFrmMain& f) -> QWidget* { return f.lkplstbxSystems; }},
        {"archive picker", [&] { LaunchGame("Set.7z"); }, QRect((1024 - 624) / 2, (768 - 331) / 2, 624, 331),
         [](TFrmMain& f) -> QWidget* { return f.lstbxRoms; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        // The check is queued because c.open() below does not return while its window is open. It
        // finds the active modal dialog, checks it, and rejects it, which lets c.open() return. If
        // no dialog shows within five seconds, seen stays false.
        QTimer::singleShot(0, [&] {
            QDialog* window = nullptr;
            WaitFor(
                [&] {
                    window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    return window && window->isVisible();
                },
                5000);
            if (!window)
                return;
            seen = true;
            EXPECT_TRUE(WaitFor(
                [&] {
                    const std::vector<platform::WindowId> stack = platform::ProcessWindows::TopLevelWindows();
                    return !stack.empty() && stack.front() == window->winId() && FocusWindow() == window->winId();
                },
                5000))
                << "on top with the keyboard";
            if (c.geometry) {
                EXPECT_EQ(window->geometry(), *c.geometry);
            }
            EXPECT_EQ(m_form->geometry(), QRect(0, 0, 1024, 768)) << "the main window stays whole-screen";
            // A panel restarted by the mode change may map itself for a moment.
            EXPECT_TRUE(WaitFor([] { return !AnyDockViewable(); }, 5000));
            window->reject();
        });
        c.open();
        EXPECT_TRUE(seen);
        // The widget that must hold the keyboard once the window closes.
        QWidget* focus = c.focusAfter(*m_form);
        EXPECT_TRUE(WaitFor(
            [&] {
                return FocusWindow() == m_form->winId() && m_form->isActiveWindow() &&
                       QApplication::focusWidget() == focus;
            },
            5000))
            << "keyboard back on the list";
    }
}

} // namespace

int main(int argc, char** argv) {
    // Xvfb starts at the desktop size; AddOutputMode supplies the 1024x768 mode at 60 Hz for the
    // front end to switch to.
    return RunTestsOnXvfb(argc, argv, ScreenWidth, ScreenHeight, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        AddOutputMode(1024, 768, 60);
        widgets::Application app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
