// The joystick driving the real front end: SDL's virtual joystick in this
// process, the form's own poller, XTEST keystrokes through the private X
// server, and what the lists and the test emulator show for them.

#include "tests/support/FrontEndFixture.h"

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/uFrmMain.h"
#include "platform/DisplayMode.h"
#include "platform/ProcessWindows.h"
#include "tests/support/EventSettle.h"
#include "tests/support/TestEmuLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/VirtualJoystick.h"
#include "tests/support/XRandrModes.h"
#include "widgets/Application.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <vector>

using namespace ludora;
using namespace ludora::test;

namespace {

const QString TestEmu = QStringLiteral(LUDORA_TESTEMU_PATH);

constexpr int Button1 = 4; // input state code of joystick button 1

QString KeyString(int key) {
    switch (key) {
    case Qt::Key_Left:
        return "{left}";
    case Qt::Key_Right:
        return "{right}";
    case Qt::Key_Up:
        return "{up}";
    case Qt::Key_Down:
        return "{down}";
    case Qt::Key_Return:
        return "{enter}";
    case Qt::Key_Escape:
        return "{esc}";
    case Qt::Key_PageUp:
        return "{pgup}";
    case Qt::Key_PageDown:
        return "{pgdn}";
    default:
        return QString("{key %1}").arg(key);
    }
}

// Keys as the X server delivered them to this program's windows: each key
// event reaches a QWindow first, exactly once, before Qt hands it on.
class KeyRecorder : public QObject {
public:
    KeyRecorder() { qApp->installEventFilter(this); }
    ~KeyRecorder() override { qApp->removeEventFilter(this); }

    QStringList presses;
    QStringList releases;
    QStringList modified;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
            qobject_cast<QWindow*>(watched) && event->spontaneous()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString name = KeyString(key->key());
            (event->type() == QEvent::KeyPress ? presses : releases).append(name);
            if (key->modifiers() != Qt::NoModifier || key->isAutoRepeat())
                modified.append(name);
        }
        return false;
    }
};

class JoystickTest : public FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_stick = std::make_unique<VirtualJoystick>(2, 32, 1);
        ASSERT_TRUE(m_stick->Valid());
    }

    void TearDown() override {
        FrontEndFixture::TearDown();
        m_stick.reset();
    }

    QString RomFolder(const QString& name, const QStringList& games) {
        const QString folder = m_work.path() + "/" + name + "/";
        QDir().mkpath(folder);
        MakeFiles(folder, games);
        return folder;
    }

    // Three systems, the first two with games; the emulator is the test one.
    void Start(ConfigRow config, bool runningTimer = false) {
        const QString command = "\"" + TestEmu + "\"";
        MakeDatabase(m_exe + "data.fdb", config,
                     {{"Alpha", "*.smc", command, m_work.path(), RomFolder("alpha", {"a1.smc", "a2.smc"}), 1},
                      {"Beta", "*.smc", command, m_work.path(), RomFolder("beta", {"b1.smc", "b2.smc"}), 1},
                      {"Gamma", "*.smc", command, m_work.path(), RomFolder("gamma", {"g1.smc"}), 1}});
        // Ticks are driven by hand unless a test is about the timer itself;
        // nothing ran between the form's creation and this stop.
        ASSERT_NO_FATAL_FAILURE(ShowFrontEnd([&](TFrmMain& form) {
            if (!runningTimer)
                form.Timer1->stop();
        }));
        // The program takes the keyboard itself, as on a cabinet.
        ASSERT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 5000));
        ASSERT_TRUE(Settle());
    }

    // Gives the front end the X input focus, as a window manager does when
    // the window on top of it goes.
    void Focus() {
        m_form->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 5000));
        ASSERT_TRUE(Settle());
    }

    // Everything the server sent the front end so far has been handled.
    bool Settle() { return m_settle.Settle(m_form->winId()); }

    // Runs the handler as the timer does, the keys of each tick handled
    // before the next.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            m_form->Timer1Timer();
            EXPECT_TRUE(Settle()) << "tick " << i;
        }
    }

    // The keys delivered so far, once count of them arrived and everything
    // typed before this call has been handled, so that a key too many shows.
    QStringList Delivered(qsizetype count) {
        const bool arrived =
            WaitFor([&] { return m_keys.presses.size() >= count && m_keys.releases.size() >= count; }, 3000);
        EXPECT_TRUE(arrived) << m_keys.presses.size() << " of " << count << " keys arrived";
        EXPECT_TRUE(Settle());
        EXPECT_EQ(m_keys.releases, m_keys.presses) << "every press is released";
        EXPECT_TRUE(m_keys.modified.isEmpty()) << m_keys.modified.join(' ').toStdString();
        return m_keys.presses;
    }

    QString CurrentSystem() const {
        QListWidgetItem* item = m_form->lkplstbxSystems->currentItem();
        return item ? item->text() : QString();
    }
    QStringList Games() const {
        QStringList out;
        out << m_form->lstbxRoms->Items();
        return out;
    }

    // Enter on the systems list, Enter on the games list: the first game of
    // Alpha starts.
    void LaunchWithJoystick(int enterButton) {
        for (int i = 0; i < 2; ++i) {
            m_stick->SetButton(enterButton, true);
            Tick();
            m_stick->SetButton(enterButton, false);
            Tick();
        }
        ASSERT_TRUE(WaitFor([] { return EmulatorRunning; }, 5000));
        auto log = WaitForEmulator();
        ASSERT_TRUE(log);
        EXPECT_EQ(log->args, QList<QByteArray>{QFile::encodeName(m_work.path() + "/alpha/a1.smc")});
        m_emulatorPid = log->pid;
        // Closing by window messages needs the window to be there.
        ASSERT_TRUE(WaitFor([&] { return platform::ProcessWindows::FindProcessWindow(log->pid) != 0; }, 10000));
        // Back on the front end, so that a key sent by mistake would be seen.
        Focus();
    }

    std::unique_ptr<VirtualJoystick> m_stick;
    KeyRecorder m_keys;
    EventSettle m_settle;
    pid_t m_emulatorPid = 0;
};

// What one hold of the stick and buttons sends, without an emulator.
struct HoldCase {
    const char* name;
    ConfigRow config;
    int xPercent;
    int yPercent;
    std::vector<int> buttons;
    int ticks;
    QStringList sent;
};

constexpr auto Joy = &WithJoystickCodes<ConfigRow>;

// Buttons 1..5 for Enter, Esc, Page Up, Page Down and close.
const ConfigRow Standard = Joy(4, 5, 6, 7, 8);

std::vector<int> AllButtons() {
    std::vector<int> all;
    for (int b = 1; b <= 32; ++b)
        all.push_back(b);
    return all;
}

class JoystickHold : public JoystickTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(JoystickHold, SendsTheKeysOfTheHeldInputsTickByTick) {
    const HoldCase& c = GetParam();
    Start(c.config);
    m_stick->SetAxisPercent(0, c.xPercent);
    m_stick->SetAxisPercent(1, c.yPercent);
    for (int button : c.buttons)
        m_stick->SetButton(button, true);
    Tick(c.ticks);
    EXPECT_EQ(Delivered(c.sent.size()), c.sent);
    EXPECT_TRUE(m_form->isVisible()) << "the front end stays open";
    EXPECT_FALSE(EmulatorRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoystickHold,
    ::testing::Values(
        HoldCase{"StickLeftEveryTick", Standard, -100, 0, {}, 3, {"{left}", "{left}", "{left}"}},
        HoldCase{"UpLeftSendsLeftThenUp", Standard, -100, -100, {}, 2, {"{left}", "{up}", "{left}", "{up}"}},
        HoldCase{"EnterHeldSendsOne", Standard, 0, 0, {1}, 20, {"{enter}"}},
        HoldCase{"EscHeldSendsOne", Standard, 0, 0, {2}, 5, {"{esc}"}},
        HoldCase{"PageUpEveryTick", Standard, 0, 0, {3}, 2, {"{pgup}", "{pgup}"}},
        HoldCase{"PageDownEveryTick", Standard, 0, 0, {4}, 3, {"{pgdn}", "{pgdn}", "{pgdn}"}},
        HoldCase{"DeadZone49SendsNothing", Standard, 49, -49, {}, 3, {}},
        HoldCase{"DeadZone51Sends", Standard, 51, 51, {}, 2, {"{right}", "{down}", "{right}", "{down}"}},
        HoldCase{"EnterAndEscSameCodeOnlyEnter", Joy(4, 4, {}, {}, {}), 0, 0, {1}, 3, {"{enter}"}},
        HoldCase{
            "PgUpAndPgDnSameCodeBoth", Joy({}, {}, 4, 4, {}), 0, 0, {1}, 2, {"{pgup}", "{pgdn}", "{pgup}", "{pgdn}"}},
        HoldCase{"DirectionCodeInEnterStopsTheArrow", Joy(1, {}, {}, {}, {}), 0, 100, {}, 3, {"{down}", "{enter}"}},
        HoldCase{"EnterAndCloseSameCodeEntersAndStaysOpen", Joy(4, {}, {}, {}, 4), 0, 0, {1}, 2, {"{enter}"}},
        HoldCase{"AllColumnsNullOnlyArrows", Joy({}, {}, {}, {}, {}), 100, 0, AllButtons(), 2, {"{right}", "{right}"}},
        HoldCase{"CodesOutsideTheRangeNeverFire", Joy(99, -1, 36, 1000, 99), 0, 0, AllButtons(), 2, {}},
        HoldCase{"Button32IsCode35", Joy({}, {}, {}, 35, {}), 0, 0, {32}, 2, {"{pgdn}", "{pgdn}"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoystickTest, ButtonHeldAtStartIsAPress) {
    m_stick->SetButton(1, true);
    Start(Standard);
    Tick(3);
    EXPECT_EQ(Delivered(1), QStringList{"{enter}"});
    EXPECT_TRUE(m_form->lstbxRoms->hasFocus()) << "Enter on the systems list moves to the games";
}

TEST_F(JoystickTest, WithoutAJoystickTheTimerRunsAndSendsNothing) {
    m_stick.reset();
    Start(Standard, true);
    ASSERT_TRUE(WaitTicks(m_form->Timer1, 6, 5000));
    EXPECT_EQ(Delivered(0), QStringList{});
    EXPECT_TRUE(m_form->isVisible());
}

TEST_F(JoystickTest, StickThroughTheRunningTimerMovesTheSystemsAndEnterOpensTheGames) {
    Start(Standard, true);
    ASSERT_EQ(CurrentSystem(), "Alpha");
    ASSERT_EQ(Games(), (QStringList{"a1.smc", "a2.smc"}));

    // Held down, the stick walks to the last system; its games are listed.
    m_stick->SetAxisPercent(1, 100);
    EXPECT_TRUE(WaitFor([&] { return CurrentSystem() == "Gamma" && Games() == QStringList{"g1.smc"}; }, 5000))
        << CurrentSystem().toStdString();
    m_stick->SetAxisPercent(1, -100);
    EXPECT_TRUE(WaitFor([&] { return CurrentSystem() == "Alpha"; }, 5000));
    m_stick->SetAxisPercent(1, 0);

    // Enter held for a second: the games list gets the focus and its first
    // game, and no second Enter starts it.
    m_stick->SetButton(1, true);
    ASSERT_TRUE(WaitTicks(m_form->Timer1, 20));
    m_stick->SetButton(1, false);
    EXPECT_TRUE(WaitFor([&] { return m_form->lstbxRoms->hasFocus(); }, 3000));
    ASSERT_GE(m_form->lstbxRoms->currentRow(), 0);
    EXPECT_EQ(m_form->lstbxRoms->Text(m_form->lstbxRoms->currentRow()), "a1.smc");
    EXPECT_EQ(m_keys.presses.count("{enter}"), 1);
    EXPECT_FALSE(EmulatorRunning);
}

TEST_F(JoystickTest, StickThatComesLateGoesWhileHeldAndComesBackDrivesTheListsThroughTheRunningTimer) {
    m_stick.reset();
    Start(Standard, true);
    ASSERT_TRUE(WaitTicks(m_form->Timer1, 20));
    ASSERT_EQ(CurrentSystem(), "Alpha");

    // Plugged in twenty ticks after the start: the held stick walks the list.
    m_stick = std::make_unique<VirtualJoystick>(2, 32, 1);
    ASSERT_TRUE(m_stick->Valid());
    m_stick->SetAxisPercent(1, 100);
    EXPECT_TRUE(WaitFor([&] { return CurrentSystem() == "Gamma"; }, 5000)) << CurrentSystem().toStdString();

    // Pulled out while held: nothing more goes out, every key is released.
    m_stick->Detach();
    ASSERT_TRUE(Settle());
    const qsizetype sentBefore = m_keys.presses.size();
    ASSERT_GE(sentBefore, 2);
    EXPECT_TRUE(m_keys.presses.mid(0, sentBefore) == QStringList(sentBefore, "{down}"));
    ASSERT_TRUE(WaitTicks(m_form->Timer1, 10));
    EXPECT_EQ(m_keys.presses.size(), sentBefore);
    EXPECT_EQ(Delivered(sentBefore).size(), sentBefore);

    // Back with Enter held: one Enter, the games list takes over.
    m_stick = std::make_unique<VirtualJoystick>(2, 32, 1);
    ASSERT_TRUE(m_stick->Valid());
    m_stick->SetButton(1, true);
    EXPECT_TRUE(WaitFor([&] { return m_form->lstbxRoms->hasFocus(); }, 3000));
    ASSERT_TRUE(WaitTicks(m_form->Timer1, 10));
    EXPECT_EQ(Delivered(sentBefore + 1).mid(sentBefore), QStringList{"{enter}"});
    EXPECT_EQ(Games(), QStringList{"g1.smc"});
    EXPECT_FALSE(EmulatorRunning);
}

TEST_F(JoystickTest, CloseButtonWithoutEmulatorClosesTheFrontEnd) {
    const auto before = platform::DisplayMode::Current();
    Start(Standard);
    m_stick->SetButton(5, true);
    Tick();
    EXPECT_FALSE(m_form->isVisible());
    ASSERT_TRUE(before && platform::DisplayMode::Current());
    EXPECT_EQ(platform::DisplayMode::Current()->width, before->width) << "closed the normal way, screen given back";
    EXPECT_EQ(platform::DisplayMode::Current()->height, before->height);
    EXPECT_EQ(Delivered(0), QStringList{});
}

TEST_F(JoystickTest, WhileAnEmulatorRunsNothingIsSentAndAHeldEnterGoesOutAfterTheClose) {
    Start(Standard);
    LaunchWithJoystick(1);
    const qsizetype sentBefore = Delivered(2).size();
    ASSERT_EQ(sentBefore, 2);

    // Everything held but close: nothing goes out, the held codes wait.
    m_stick->SetAxisPercent(0, -100);
    m_stick->SetAxisPercent(1, 100);
    for (int button : {1, 2, 3, 4})
        m_stick->SetButton(button, true);
    Tick(3);
    EXPECT_EQ(Delivered(sentBefore).size(), sentBefore);
    for (int code : {platform::isLeft, platform::isDown, Button1, Button1 + 1, Button1 + 2, Button1 + 3})
        EXPECT_TRUE(m_form->DXInput1.PendingStates().Contains(code)) << code;

    m_stick->SetButton(5, true);
    Tick();
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(ProcessGone(m_emulatorPid, 10000));
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(Delivered(sentBefore).size(), sentBefore) << "the close tick sends nothing";

    // Only Enter still held: it goes out at the next tick and starts the game again.
    m_stick->Centre();
    m_stick->SetButton(1, true);
    QFile::remove(m_log);
    Focus();
    Tick();
    EXPECT_EQ(Delivered(sentBefore + 1).mid(sentBefore), QStringList{"{enter}"});
    EXPECT_TRUE(WaitFor([] { return EmulatorRunning; }, 5000));
    EXPECT_TRUE(WaitForEmulator().has_value());
}

// Once per press, and a press that follows the close too soon (a bounce, a
// doubled press) does not close the front end: only one after a quiet second.
TEST_F(JoystickTest, CloseButtonClosesTheEmulatorOncePerPressThenTheFrontEndAfterAQuietSecond) {
    Start(Standard);
    LaunchWithJoystick(1);
    m_stick->SetButton(5, true);
    Tick();
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(ProcessGone(m_emulatorPid, 10000));
    Tick(3);
    EXPECT_TRUE(m_form->isVisible()) << "holding the button on does nothing more";
    m_stick->SetButton(5, false);
    Tick();
    m_stick->SetButton(5, true);
    Tick();
    EXPECT_TRUE(m_form->isVisible()) << "a press right after the close closed the front end";
    m_stick->SetButton(5, false);
    Tick();
    // The quiet time is of the clock, not of ticks.
    QTest::qWait(1100);
    Tick();
    m_stick->SetButton(5, true);
    Tick();
    EXPECT_FALSE(m_form->isVisible());
}

TEST_F(JoystickTest, EmulatorThatEndedByItselfKeepsTheKeysOffUntilTheCloseButton) {
    qputenv("LUDORA_TESTEMU_EXIT_AFTER_MS", "300");
    Start(Standard);
    LaunchWithJoystick(1);
    ASSERT_TRUE(ProcessGone(m_emulatorPid, 10000));
    const qsizetype sentBefore = Delivered(2).size();

    m_stick->SetAxisPercent(0, 100);
    Tick(2);
    EXPECT_EQ(Delivered(sentBefore).size(), sentBefore);
    EXPECT_TRUE(EmulatorRunning);

    m_stick->SetButton(5, true);
    Tick();
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(m_form->isVisible());
    m_stick->SetButton(5, false);
    Tick();
    EXPECT_EQ(Delivered(sentBefore + 1).mid(sentBefore), QStringList{"{right}"}) << "the stick drives the lists again";
}

TEST_F(JoystickTest, EnterAndCloseOnOneButtonClosesARunningEmulatorWithoutEnter) {
    Start(Joy(4, {}, {}, {}, 4));
    LaunchWithJoystick(1);
    const qsizetype sentBefore = Delivered(2).size();
    m_stick->SetButton(1, true);
    Tick();
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(ProcessGone(m_emulatorPid, 10000));
    EXPECT_TRUE(m_form->isVisible());
    Tick(2);
    EXPECT_EQ(Delivered(sentBefore).size(), sentBefore);
}

} // namespace

int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, 1920, 1200, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        AddOutputMode(1024, 768, 60);
        ludora::widgets::Application app(argc, argv);
        app.SetTitle("Ludora");
        return RUN_ALL_TESTS();
    });
}
