// The Config Manager's windows on a real desktop: openbox manages them and a
// tint2 panel reserves a strip of the screen.
#include "tests/support/ConfigManagerFixture.h"
#include "tests/support/FormFixture.h"

#include "configmanager/uFrmMain.h"
#include "configmanager/uFrmKnownEmulators.h"
#include "configmanager/uFrmManEmulator.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/TestMain.h"
#include "widgets/Application.h"
#include "widgets/FormScale.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace ludora;
using namespace ludora::config;
using namespace ludora::test;

namespace {

constexpr int ScreenWidth = 1280;
constexpr int ScreenHeight = 1024;

// Position in the manager's stacking order, 0 on top; -1 when not listed.
int StackPosition(WId window) {
    const std::vector<unsigned long> stack = StackingTopFirst();
    const auto it = std::find(stack.begin(), stack.end(), window);
    return it == stack.end() ? -1 : static_cast<int>(it - stack.begin());
}

bool Above(WId upper, WId lower) {
    const int u = StackPosition(upper), l = StackPosition(lower);
    return u >= 0 && l >= 0 && u < l;
}

std::string Describe(const ManagedWindow& w) {
    return QString("client %1,%2 %3x%4, frame %5,%6 %7x%8, min %9x%10, max %11x%12, allowed %13")
        .arg(w.client.x())
        .arg(w.client.y())
        .arg(w.client.width())
        .arg(w.client.height())
        .arg(w.frame.x())
        .arg(w.frame.y())
        .arg(w.frame.width())
        .arg(w.frame.height())
        .arg(w.minSize.width())
        .arg(w.minSize.height())
        .arg(w.maxSize.width())
        .arg(w.maxSize.height())
        .arg(w.allowed.join(' '))
        .toStdString();
}

// Framed by the manager, has the keyboard and so is what the user works in.
bool ManagedAndFocused(QWidget* window) {
    const auto w = DescribeWindow(window->winId());
    return w && w->framed && FocusWindow() == window->winId() && window->isActiveWindow();
}

// An ordinary fixed-size desktop window: the window as the user sees it,
// frame included, in the middle of the screen; a size the manager will not
// change (min = max), so it offers neither resizing nor maximizing.
void ExpectCentredAndFixed(QWidget* window, const QSize& size) {
    ASSERT_TRUE(WaitFor([&] { return ManagedAndFocused(window); }, 10000))
        << window->windowTitle().toStdString() << " never framed and focused";
    const auto w = DescribeWindow(window->winId());
    ASSERT_TRUE(w);
    SCOPED_TRACE(window->windowTitle().toStdString() + ": " + Describe(*w));
    EXPECT_EQ(w->client.size(), size);
    EXPECT_GT(w->frame.height(), w->client.height()) << "a caption bar from the manager";
    EXPECT_LE(std::abs(2 * w->frame.x() + w->frame.width() - ScreenWidth), 1);
    EXPECT_LE(std::abs(2 * w->frame.y() + w->frame.height() - ScreenHeight), 1);
    EXPECT_EQ(w->minSize, size);
    EXPECT_EQ(w->maxSize, size);
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
        EXPECT_FALSE(w->allowed.contains(action)) << action;
}

// Runs check on the next modal window to show, from inside its own loop; the
// check must close it. A window that never shows is a failure, not a hang.
void OnNextModal(QWidget* current, const std::function<void(QWidget*)>& check) {
    QTimer::singleShot(0, [current = QPointer<QWidget>(current), check] {
        QWidget* shown = nullptr;
        WaitFor(
            [&] {
                shown = QApplication::activeModalWidget();
                return shown && shown != current && shown->isVisible();
            },
            10000);
        if (!shown || shown == current) {
            ADD_FAILURE() << "no modal window showed";
            return;
        }
        check(shown);
    });
}

class ConfigDesktopTest : public ConfigManagerFixture {
protected:
    void SetUp() override {
        ASSERT_NE(DesktopSession::Current(), nullptr);
        ConfigManagerFixture::SetUp();
        MakeDatabase(m_db, ConfigRow{}, {{"Emu", "*.smc", "emu", "/tmp/", "/tmp/", 1}});
        ShowConfigManager(false);
    }
};

TEST_F(ConfigDesktopTest, WindowsAreCentredFixedAndTheEditorModalOverTheMainWindow) {
    TFrmMain* main = m_form.get();
    ExpectCentredAndFixed(main, widgets::FormScale::For(main->font()).Size(570, 389));
    if (auto w = DescribeWindow(main->winId())) {
        EXPECT_EQ(w->transientFor, 0UL);
        EXPECT_FALSE(w->state.contains("_NET_WM_STATE_MODAL"));
    }

    bool editorChecked = false;
    OnNextModal(nullptr, [&](QWidget* editor) {
        editorChecked = true;
        ExpectCentredAndFixed(editor, widgets::FormScale::For(editor->font()).Size(378, 333));
        const auto w = DescribeWindow(editor->winId());
        ASSERT_TRUE(w);
        EXPECT_EQ(w->transientFor, main->winId()) << "the editor belongs to the main window";
        EXPECT_TRUE(w->state.contains("_NET_WM_STATE_MODAL"));
        EXPECT_TRUE(Above(editor->winId(), main->winId()));
        // Asking for the main window, as a click on it or a task list would,
        // leaves the editor in front with the keyboard.
        ASSERT_TRUE(RequestActivation(main->winId())) << "the manager did not answer";
        EXPECT_TRUE(
            WaitFor([&] { return FocusWindow() == editor->winId() && Above(editor->winId(), main->winId()); }, 5000));

        // Boxes the editor opens come above it, modal and with the keyboard.
        bool boxChecked = false;
        OnNextModal(editor, [&](QWidget* box) {
            boxChecked = true;
            EXPECT_TRUE(WaitFor([&] { return ManagedAndFocused(box); }, 10000)) << box->windowTitle().toStdString();
            EXPECT_TRUE(Above(box->winId(), editor->winId()));
            const auto b = DescribeWindow(box->winId());
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->state.contains("_NET_WM_STATE_MODAL"));
            static_cast<QDialog*>(box)->reject();
        });
        // OK with empty fields: "You must specify a Display Name".
        static_cast<TFrmManEmulator*>(editor)->Button3->click();
        EXPECT_TRUE(boxChecked);
        static_cast<QDialog*>(editor)->reject();
    });
    main->Button1Click();
    EXPECT_TRUE(editorChecked);
    // The manager hands the keyboard back to the main window.
    EXPECT_TRUE(WaitFor([&] { return FocusWindow() == main->winId(); }, 10000))
        << std::hex << "focus " << FocusWindow() << ", main " << main->winId() << ", top "
        << StackingTopFirst().front();
}

// Boxes of the main window: above it, modal, with the keyboard, and the
// keyboard back on the main window once they close, even after the user
// tried to get at the main window meanwhile.
TEST_F(ConfigDesktopTest, BoxesComeAboveTheMainWindowAndGiveTheKeyboardBack) {
    TFrmMain* main = m_form.get();
    ASSERT_TRUE(WaitFor([&] { return ManagedAndFocused(main); }, 10000));
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"saved message", [&] { main->Button4Click(); }},
        {"delete confirmation", [&] { main->Button3Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool checked = false;
        OnNextModal(nullptr, [&](QWidget* box) {
            checked = true;
            EXPECT_TRUE(WaitFor([&] { return ManagedAndFocused(box); }, 10000));
            EXPECT_TRUE(Above(box->winId(), main->winId()));
            const auto b = DescribeWindow(box->winId());
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->state.contains("_NET_WM_STATE_MODAL"));
            ASSERT_TRUE(RequestActivation(main->winId())) << "the manager did not answer";
            EXPECT_TRUE(
                WaitFor([&] { return FocusWindow() == box->winId() && Above(box->winId(), main->winId()); }, 5000));
            static_cast<QDialog*>(box)->reject();
        });
        c.open();
        EXPECT_TRUE(checked);
        EXPECT_TRUE(WaitFor([&] { return FocusWindow() == main->winId(); }, 10000))
            << std::hex << "focus " << FocusWindow() << ", main " << main->winId();
    }
}

// "&Known..." is reached by its accelerator typed on the X server: its list
// comes above the editor with the keyboard, and gives it back on closing.
TEST_F(ConfigDesktopTest, KnownListOpensByItsAcceleratorAndGivesTheKeyboardBack) {
    bool listChecked = false;
    OnNextModal(nullptr, [&](QWidget* shown) {
        auto* editor = static_cast<TFrmManEmulator*>(shown);
        ASSERT_TRUE(WaitFor([&] { return ManagedAndFocused(editor); }, 10000));
        editor->FindKnown = [] { return QList<KnownEmulatorMatch>{}; };
        // Polled, not waited for: the list's own loop runs inside the wait below.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* list = qobject_cast<TFrmKnownEmulators*>(QApplication::activeModalWidget());
            if (!list || !list->isVisible())
                return;
            poll.stop();
            listChecked = true;
            EXPECT_TRUE(WaitFor([&] { return ManagedAndFocused(list); }, 10000));
            EXPECT_TRUE(Above(list->winId(), editor->winId()));
            list->reject();
        });
        poll.start(20);
        QProcess::execute("xdotool", {"key", "alt+k"});
        EXPECT_TRUE(WaitFor([&] { return listChecked; }, 10000)) << "Alt+K opened no list";
        EXPECT_TRUE(WaitFor([&] { return FocusWindow() == editor->winId(); }, 10000));
        editor->reject();
    });
    m_form->Button1Click();
    EXPECT_TRUE(listChecked);
}

} // namespace

int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, ScreenWidth, ScreenHeight, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
