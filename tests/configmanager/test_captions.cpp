// Every caption of the Config Manager's windows and boxes is shown whole,
// for the font set and resolution the run was started with.
#include "tests/support/ConfigManagerFixture.h"
#include "tests/support/FormFixture.h"

#include "configmanager/uFrmMain.h"
#include "configmanager/uFrmKnownEmulators.h"
#include "configmanager/uFrmManEmulator.h"
#include "tests/support/TestMain.h"
#include "widgets/Application.h"
#include "widgets/InstanceRefusal.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QFontInfo>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace ludora;
using namespace ludora::config;
using namespace ludora::test;

namespace {

// Start builds the database with the default config row and one emulator row before showing the
// form, so every test measures the form with its fields filled.
class ConfigCaptionsTest : public ConfigManagerFixture {
protected:
    TFrmMain& Start() {
        MakeDatabase(m_db, ConfigRow{},
                     {{"Super NES", "*.smc\r;", "/usr/games/snes9x -f", "/home/emu/", "/home/roms/snes/"}});
        return ShowConfigManager();
    }
};

// Which font stood in, so a failure says what it was measured with.
std::string FontOf(const QWidget* w) {
    // Appended to every failure, because how wide a caption is depends on the font family, its
    // pixel size and the device pixel ratio.
    return QFontInfo(w->font()).family().toStdString() + " at " + std::to_string(QFontInfo(w->font()).pixelSize()) +
           " px, device pixel ratio " + std::to_string(w->devicePixelRatioF());
}

TEST_F(ConfigCaptionsTest, BothPagesAndTheStatusLineShowEveryCaptionWhole) {
    TFrmMain& form = Start();
    // Each tab is made current and events are run before measuring, so the widgets on that page
    // are laid out.
    for (int page = 0; page < form.PageControl1->count(); ++page) {
        form.PageControl1->setCurrentIndex(page);
        QApplication::processEvents();
        const QStringList cut = CutCaptions(&form);
        EXPECT_TRUE(cut.isEmpty()) << "page " << page << ", " << FontOf(&form) << ":\n" << cut.join('\n').toStdString();
    }
}

TEST_F(ConfigCaptionsTest, EmulatorEditorShowsEveryCaptionWhole) {
    TFrmMain& form = Start();
    form.PageControl1->setCurrentIndex(1);
    bool checked = false;
    // The click below opens a modal editor and does not return while it is open; this zero timer
    // runs inside that modal loop. It waits up to 5000 ms for the editor to be the active modal
    // window and exposed, measures it, then clicks Button4 so the click returns.
    QTimer::singleShot(0, [&] {
        QPointer<TFrmManEmulator> editor;
        WaitFor(
            [&] {
                editor = qobject_cast<TFrmManEmulator*>(QApplication::activeModalWidget());
                return editor && QTest::qWaitForWindowExposed(editor.data(), 50);
            },
            5000);
        // If the editor never showed, checked stays false and the expectation after the click
        // reports it.
        if (!editor)
            return;
        checked = true;
        const QStringList cut = CutCaptions(editor);
        EXPECT_TRUE(cut.isEmpty()) << FontOf(editor) << ":\n" << cut.join('\n').toStdString();
        editor->Button4->click();
    });
    form.Button2->click();
    EXPECT_TRUE(checked) << "the editor did not open";
}

TEST_F(ConfigCaptionsTest, KnownEmulatorsListShowsEveryCaptionWhole) {
    TFrmMain& form = Start();
    TFrmKnownEmulators known({}, &form);
    known.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&known));
    const QStringList cut = CutCaptions(&known);
    EXPECT_TRUE(cut.isEmpty()) << FontOf(&known) << ":\n" << cut.join('\n').toStdString();
}

TEST_F(ConfigCaptionsTest, MessageBoxesShowTheirTextAndButtonsWhole) {
    // Collects every box shown from here on; exactly five are expected, one for each step below.
    MessageCatcher catcher;
    // The longest of each kind: a refusal, an error with the engine's words,
    // a question, a plain message and the default error handler's box.
    widgets::ShowMessage(widgets::AlreadyRunningText(), "Error");
    {
        // Made before Start builds the database, so this form reports an error as it is created
        // and is then closed again.
        TFrmMain missing(m_exe);
        missing.close();
    }
    TFrmMain& form = Start();
    form.PageControl1->setCurrentIndex(1);
    form.Button3->click();
    form.Button4->click();
    widgets::ShowDefaultError("Could not load CreateObject function from 7za.dll\r\nPerhaps 7za.dll not found");

    // Stops here when the count is wrong, so the loop never measures a missing or extra box.
    ASSERT_EQ(catcher.messages.size(), 5);
    for (const auto& shown : catcher.messages)
        EXPECT_TRUE(shown.cut.isEmpty()) << shown.caption.toStdString() << ": " << shown.text.toStdString() << "\n"
                                         << shown.cut.join('\n').toStdString();
}

} // namespace

// The tests run on a virtual X display at 1024 × 768 with the xcb platform. The application is
// created inside, so it connects to that display.
int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        app.SetTitle("Ludora Config Manager");
        return RUN_ALL_TESTS();
    });
}
