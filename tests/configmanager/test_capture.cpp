// Joystick buttons captured into the Config Manager's joystick fields, with
// SDL's virtual joystick as the stick.
#include "tests/support/ConfigManagerFixture.h"
#include "tests/support/FormFixture.h"

#include "configmanager/CaptureTick.h"
#include "configmanager/uFrmMain.h"
#include "dbcontrols/DBCheckBox.h"
#include "dbcontrols/DBEdit.h"
#include "tests/support/TestMain.h"
#include "tests/support/VirtualJoystick.h"
#include "widgets/Application.h"
#include "widgets/ColorBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
// X names mouse buttons with macros; the form has a control of that name.
#undef Button4

#include <optional>

using namespace ludora;
using namespace ludora::config;
using namespace ludora::test;

namespace {

// The form's timer is stopped: each test runs the ticks itself, so a case
// that captures nothing has had its ticks all the same.
constexpr int SeveralTicks = 6;

// Each test begins with the default config row and no emulators. The stick is destroyed only after
// the fixture has torn down the form.
class CaptureTest : public ConfigManagerFixture {
protected:
    void SetUp() override {
        ConfigManagerFixture::SetUp();
        MakeDatabase(m_db, ConfigRow{}, {});
    }
    void TearDown() override {
        ConfigManagerFixture::TearDown();
        m_stick.reset();
    }

    // The stick is attached before the window unless a test plugs it later.
    TFrmMain& Start(bool withStick = true) {
        if (withStick) {
            m_stick.emplace(2, 32, 1);
            EXPECT_TRUE(m_stick->Valid());
        }
        // The form's timer is stopped before the test goes on, so only Tick runs the capture.
        return ShowConfigManager(true, [](TFrmMain& form) { form.Timer1->stop(); });
    }

    QList<dbcontrols::DBEdit*> JoystickEdits() const {
        return {m_form->DBEdit3, m_form->DBEdit4, m_form->DBEdit5, m_form->DBEdit6, m_form->DBEdit7};
    }
    // All seven edits in form order; the first two are the width and height fields, which capture
    // must never change.
    QStringList Texts() const {
        QStringList texts;
        for (auto* edit : {m_form->DBEdit1, m_form->DBEdit2, m_form->DBEdit3, m_form->DBEdit4, m_form->DBEdit5,
                           m_form->DBEdit6, m_form->DBEdit7})
            texts << edit->text();
        return texts;
    }
    // Runs the timer's handler as the timer would, events handled between.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // The handler is called directly, the same as a timer tick, and pending events run
            // after it so focus moves and text updates show.
            m_form->Timer1Timer();
            QCoreApplication::processEvents();
        }
    }
    // Ticks at most maxTicks times and returns the condition as it stands after the last tick.
    template <typename Pred> bool TickUntil(Pred pred, int maxTicks = 100) {
        for (int i = 0; i < maxTicks && !pred(); ++i)
            Tick();
        return pred();
    }

    void Focus(QWidget* w) {
        w->setFocus(Qt::TabFocusReason);
        // Focus reaches the widget asynchronously on X, so this waits up to 2000 ms for it.
        ASSERT_TRUE(WaitFor([&] { return w->hasFocus(); }, 2000));
    }

    std::optional<VirtualJoystick> m_stick;
};

TEST_F(CaptureTest, ButtonsFillTheJoystickFieldsInTurn) {
    TFrmMain& form = Start();
    Focus(form.DBEdit3);
    m_stick->SetButton(1, true);
    // A field receives the input code, not the button number; codes 0 to 3 are directions (see the
    // CaptureTick test), so button 1 reads 4 and focus moves on to the next field.
    ASSERT_TRUE(TickUntil([&] { return form.DBEdit3->text() == "4"; }));
    EXPECT_EQ(QApplication::focusWidget(), form.DBEdit4);
    // The capture reaches the dataset's JOY_ENTER field as well as the edit's text.
    EXPECT_EQ(form.dtsConfig->FieldByName("JOY_ENTER").AsString(), "4");

    // Held: written once, however long.
    Tick(SeveralTicks);
    EXPECT_EQ(form.DBEdit4->text(), "");
    m_stick->SetButton(1, false);

    // Two at once: the lower now, the other at a later tick while still held.
    m_stick->SetButton(3, true);
    m_stick->SetButton(5, true);
    // Button 3 (code 6) goes first into DBEdit4, and button 5 (code 8) follows into DBEdit5 on a
    // later tick.
    ASSERT_TRUE(TickUntil([&] { return form.DBEdit5->text() == "8"; }));
    EXPECT_EQ(form.DBEdit4->text(), "6");
    EXPECT_EQ(QApplication::focusWidget(), form.DBEdit6);
    m_stick->SetButton(3, false);
    m_stick->SetButton(5, false);

    // Typed text not yet taken over is replaced.
    QTest::keyClicks(form.DBEdit6, "99");
    m_stick->SetButton(32, true);
    // Button 32 is code 35, and it replaces the "99" typed into DBEdit6.
    ASSERT_TRUE(TickUntil([&] { return form.DBEdit6->text() == "35"; }));
    m_stick->SetButton(32, false);
    Tick(SeveralTicks);
    m_stick->SetButton(2, true);
    ASSERT_TRUE(TickUntil([&] { return form.DBEdit7->text() == "5"; }));
    EXPECT_EQ(QApplication::focusWidget(), form.ColorBox1) << "the last field passes on to the colours";
    Tick(SeveralTicks);
    m_stick->SetButton(2, false);
    // With focus on the colour box a new button changes no field.
    m_stick->SetButton(7, true);
    Tick(SeveralTicks);
    EXPECT_EQ(Texts(), (QStringList{"1024", "768", "4", "6", "8", "35", "5"}));
    EXPECT_EQ(form.dtsConfig->FieldByName("JOY_PGUP").AsInteger(), 35);
}

TEST_F(CaptureTest, StickPluggedInAfterTheStartIsCaptured) {
    TFrmMain& form = Start(false);
    Focus(form.DBEdit3);
    Tick(SeveralTicks);
    m_stick.emplace(2, 32, 1);
    ASSERT_TRUE(m_stick->Valid());
    m_stick->SetButton(2, true);
    ASSERT_TRUE(TickUntil([&] { return form.DBEdit3->text() == "5"; }));
    EXPECT_EQ(QApplication::focusWidget(), form.DBEdit4);
    Tick(SeveralTicks);
    EXPECT_EQ(form.DBEdit4->text(), "") << "held, it is written once";
}

TEST_F(CaptureTest, NothingIsCapturedOutsideTheJoystickFields) {
    TFrmMain& form = Start();
    const QStringList before = Texts();
    // Each case puts focus on a widget and selects a page. The last case focuses a joystick field
    // and then shows page 1, so the field is no longer on screen; page 0 is restored after every
    // case.
    const struct {
        const char* name;
        QWidget* focus;
        int page;
    } cases[] = {{"width", form.DBEdit1, 0},         {"height", form.DBEdit2, 0}, {"colour box", form.ColorBox2, 0},
                 {"check box", form.DBCheckBox1, 0}, {"save", form.Button4, 0},   {"emulators page", form.DBEdit3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Focus(c.focus);
        form.PageControl1->setCurrentIndex(c.page);
        QWidget* focused = QApplication::focusWidget();
        m_stick->SetButton(1, true);
        Tick(SeveralTicks);
        m_stick->SetButton(1, false);
        Tick(SeveralTicks);
        EXPECT_EQ(Texts(), before);
        EXPECT_EQ(QApplication::focusWidget(), focused);
        form.PageControl1->setCurrentIndex(0);
    }
    // The stick in any direction never fills a field.
    Focus(form.DBEdit3);
    // Full deflection both ways on axes 0 and 1, centred after each, so every direction starts
    // from rest.
    for (const auto& [axis, percent] : {std::pair{0, -100}, {0, 100}, {1, -100}, {1, 100}}) {
        m_stick->SetAxisPercent(axis, percent);
        Tick(SeveralTicks);
        m_stick->Centre();
    }
    EXPECT_EQ(Texts(), before);
    EXPECT_EQ(QApplication::focusWidget(), form.DBEdit3);
}

TEST_F(CaptureTest, NothingIsCapturedWhileAnotherWindowIsInFront) {
    TFrmMain& form = Start();
    Focus(form.DBEdit3);
    // Another program's window takes the keyboard focus.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
    XMapRaised(display, other);
    XSync(display, False);
    // Focus goes only to a window that shows.
    ASSERT_TRUE(WaitFor(
        [&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, other, &attributes) && attributes.map_state == IsViewable;
        },
        5000));
    XSetInputFocus(display, other, RevertToParent, CurrentTime);
    XSync(display, False);
    // Capture is meant to ignore the stick as long as the form is not the active window.
    EXPECT_TRUE(WaitFor([&] { return !form.isActiveWindow(); }, 5000));
    m_stick->SetButton(1, true);
    Tick(SeveralTicks);
    m_stick->SetButton(1, false);
    Tick(SeveralTicks);
    EXPECT_EQ(form.DBEdit3->text(), "");
    XDestroyWindow(display, other);
    XCloseDisplay(display);
}

// The choice of one tick, without a window or a stick: the lowest button
// goes and is consumed; directions are never taken.
TEST(CaptureTick, TakesTheLowestPendingButtonOnly) {
    using platform::TInputStates;
    // Builds a set of pending input codes from a list.
    auto states = [](std::initializer_list<int> codes) {
        TInputStates s;
        for (int code : codes)
            s.Insert(code);
        return s;
    };
    const struct {
        const char* what;
        TInputStates pending;
        std::optional<int> taken;
        TInputStates left;
    } cases[] = {
        {"nothing pending", states({}), std::nullopt, states({})},
        {"directions only", states({0, 1, 2, 3}), std::nullopt, states({0, 1, 2, 3})},
        {"two buttons and a direction", states({6, 2, 4}), 4, states({6, 2})},
        {"button 32", states({35}), 35, states({})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // CaptureTick changes the set it is given, so each case works on a copy and compares what
        // is left.
        TInputStates pending = c.pending;
        EXPECT_EQ(CaptureTick(pending), c.taken);
        EXPECT_EQ(pending, c.left);
    }
}

// No stick is plugged in, so the typed "12" stays and Tab moves on as usual; ticking changes
// nothing.
TEST_F(CaptureTest, WithoutAJoystickTheFieldsAreTyped) {
    TFrmMain& form = Start(false);
    Focus(form.DBEdit3);
    QTest::keyClicks(form.DBEdit3, "12");
    QTest::keyClick(form.DBEdit3, Qt::Key_Tab);
    Tick(SeveralTicks);
    EXPECT_EQ(form.dtsConfig->FieldByName("JOY_ENTER").AsInteger(), 12);
    EXPECT_EQ(QApplication::focusWidget(), form.DBEdit4);
}

} // namespace

// Same set-up as the captions tests: a virtual X display at 1024 × 768, with the application
// created inside it.
int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        app.SetTitle("Ludora Config Manager");
        return RUN_ALL_TESTS();
    });
}
