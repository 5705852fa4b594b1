// The Config Manager's main window over real configuration files.
#include "tests/support/ConfigManagerFixture.h"
#include "tests/support/FormFixture.h"

#include "configmanager/uFrmMain.h"
#include "dbcontrols/DBCheckBox.h"
#include "dbcontrols/DBEdit.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbStatement.h"
#include "tests/support/TestMain.h"
#include "widgets/Application.h"
#include "widgets/ColorBox.h"
#include "widgets/FormScale.h"

#include <QApplication>
#include <QColorDialog>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace ludora;
using namespace ludora::config;
using namespace ludora::test;

namespace {

// Column order fixes the indexes used below: 0 WIDTH, 1 HEIGHT, 2 to 6 the joystick fields, 7
// DISABLE_MOUSE_CURSOR, 8 title, 9 list and 10 background colour. The tests show that ColorBox1
// edits index 10, ColorBox2 index 8 and ColorBox3 index 9.
constexpr const char* ConfigColumns =
    "select WIDTH, HEIGHT, JOY_ENTER, JOY_ESC, JOY_PGUP, JOY_PGDN, JOY_CLOSE, DISABLE_MOUSE_CURSOR, "
    "GUI_TITLE_FONT_COLOR, GUI_LIST_FONT_COLOR, GUI_BG_COLOR from CONFIG";

// Rows of CONFIG as committed, through a connection of their own; NULL shows as "-".
QList<QStringList> CommittedConfig(const QString& path) {
    // Each row comes back as strings in ConfigColumns order, with "-" standing for NULL, so an
    // emptied field and a missing one can be told apart.
    return CommittedRows(path, ConfigColumns, QStringLiteral("-"));
}

// Values as CommittedConfig shows them.
const QStringList Defaults = {"800", "600", "-", "-", "-", "-", "-", "1", "65535", "16777215", "8421504"};

class ConfigMainTest : public ConfigManagerFixture {
protected:
    // The fixture's window with the database already opened; tests that need a database must make
    // it before calling this.
    TFrmMain& Start() { return ShowConfigManager(); }

    // Types into an edit of the window and tabs on, as a user does.
    void Type(dbcontrols::DBEdit* edit, const QString& text) {
        // The edit is focused as if reached by Tab. All of it is selected and deleted, so the new
        // text replaces the old value; typing "" therefore leaves the edit empty. The closing Tab
        // leaves the edit as a user would before pressing Save.
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // Only boxes raised by this save are returned, each as "caption: text", for example "Message:
    // Configuration saved successfully!".
    QStringList Save(MessageCatcher& catcher) {
        catcher.messages.clear();
        m_form->Button4->click();
        QStringList shown;
        for (const auto& m : catcher.messages)
            shown << m.caption + ": " + m.text;
        return shown;
    }
};

TEST_F(ConfigMainTest, WindowAsDesigned) {
    MakeDatabase(m_db, ConfigRow{}, {});
    TFrmMain& form = Start();
    EXPECT_EQ(form.windowTitle(), "Ludora Config Manager v1.0");
    const widgets::FormScale scale = widgets::FormScale::For(form.font());
    // Designed sizes are scaled to the window's font, so the check holds at any font size; equal
    // minimum and maximum mean the window cannot be resized.
    EXPECT_EQ(form.size(), scale.Size(570, 389));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.PageControl1->currentIndex(), 0);
    EXPECT_EQ(form.PageControl1->tabText(0), "&General Config");
    EXPECT_EQ(form.PageControl1->tabText(1), "&Emulators");
    EXPECT_EQ(QApplication::focusWidget(), form.DBEdit1);

    // Tab walks the page in its designed order.
    const QList<QWidget*> order = {form.DBEdit2,   form.DBEdit3,     form.DBEdit4,   form.DBEdit5,
                                   form.DBEdit6,   form.DBEdit7,     form.ColorBox1, form.ColorBox2,
                                   form.ColorBox3, form.DBCheckBox1, form.Button4};
    // Each Tab is sent to whatever holds focus, so a wrong step makes every later step in the list
    // fail too.
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    const struct {
        QWidget* w;
        QRect geometry;
    } places[] = {{form.DBEdit1, {8, 24, 129, 21}},        {form.DBEdit5, {8, 200, 129, 21}},
                  {form.DBEdit7, {8, 280, 129, 21}},       {form.ColorBox3, {184, 104, 177, 22}},
                  {form.DBCheckBox1, {184, 136, 129, 17}}, {form.Button4, {440, 304, 115, 25}}};
    // Designed rectangles go through the same FormScale as the window size before they are
    // compared.
    for (const auto& p : places)
        EXPECT_EQ(p.w->geometry(), scale.Rect(p.geometry));
}

TEST_F(ConfigMainTest, EmptyConfigShowsDefaultsSaveInsertsAndCloseWithoutSaveStoresNothing) {
    // Both passes start from a removed and recreated file that has no CONFIG row at all, so
    // nothing from the first pass reaches the second.
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "saved" : "closed unsaved");
        QFile::remove(m_db);
        MakeDatabase(m_db, std::nullopt, {});
        MessageCatcher catcher;
        TFrmMain& form = Start();
        EXPECT_EQ(form.DBEdit1->text(), "800");
        EXPECT_EQ(form.DBEdit2->text(), "600");
        for (auto* joy : {form.DBEdit3, form.DBEdit4, form.DBEdit5, form.DBEdit6, form.DBEdit7})
            EXPECT_EQ(joy->text(), "");
        EXPECT_EQ(form.DBCheckBox1->checkState(), Qt::Checked);
        EXPECT_EQ(form.ColorBox1->currentText(), "Gray");
        EXPECT_EQ(form.ColorBox2->currentText(), "Yellow");
        EXPECT_EQ(form.ColorBox3->currentText(), "White");
        // With no row stored, the window starts a new row in Insert state showing the defaults; no
        // message box is raised.
        EXPECT_EQ(form.dtsConfig->State(), DataSetState::Insert);
        EXPECT_TRUE(catcher.messages.isEmpty());
        if (save) {
            EXPECT_EQ(Save(catcher), QStringList{"Message: Configuration saved successfully!"});
            // Durable at once, before the window closes.
            EXPECT_EQ(CommittedConfig(m_db), QList<QStringList>{Defaults});
            // Once the new row is saved, it is edited in place rather than inserted again on the
            // next save.
            EXPECT_EQ(form.dtsConfig->State(), DataSetState::Edit);
        }
        form.close();
        EXPECT_FALSE(form.DB.Connected());
        // Closing without saving has stored nothing: 1 row after a save, 0 otherwise.
        EXPECT_EQ(CommittedConfig(m_db).size(), save ? 1 : 0);
        // Resetting the form lets the next pass open a fresh window on the recreated file.
        m_form.reset();
    }
}

TEST_F(ConfigMainTest, SeveralRowsShowTheFirstAndSaveWritesAll) {
    MakeDatabase(m_db, ConfigRow{}, {});
    // This gives two rows: the fixture's ConfigRow and a 640x480 one.
    RunStatements(m_db, {"insert into CONFIG (WIDTH, HEIGHT) values (640, 480)"});
    MessageCatcher catcher;
    TFrmMain& form = Start();
    // The window shows 1024, not the inserted 640.
    EXPECT_EQ(form.DBEdit1->text(), "1024");
    Type(form.DBEdit1, "1280");
    EXPECT_EQ(Save(catcher), QStringList{"Message: Configuration saved successfully!"});
    Type(form.DBEdit2, "720");
    EXPECT_EQ(Save(catcher), QStringList{"Message: Configuration saved successfully!"}) << "second save";
    const QList<QStringList> rows = CommittedConfig(m_db);
    ASSERT_EQ(rows.size(), 2);
    // Each save writes the shown values to every row, so after two saves both rows are identical.
    EXPECT_EQ(rows[0], rows[1]);
    EXPECT_EQ(rows[0].mid(0, 2), (QStringList{"1280", "720"}));
}

TEST_F(ConfigMainTest, EscClosesAtOnceKeepingSavedAndLosingUnsavedChanges) {
    MakeDatabase(m_db, ConfigRow{}, {});
    MessageCatcher catcher;
    TFrmMain& form = Start();
    Type(form.DBEdit1, "1000");
    Save(catcher);
    Type(form.DBEdit1, "1200");
    // This colour change is never saved and must not reach the file.
    form.ColorBox1->SetSelected(0x0000FF);
    catcher.messages.clear();
    // Esc is sent to a colour box rather than an edit, so the close does not depend on which
    // control has focus.
    QTest::keyClick(form.ColorBox2, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.DB.Connected());
    EXPECT_TRUE(catcher.messages.isEmpty()) << "no question asked";
    const QList<QStringList> rows = CommittedConfig(m_db);
    ASSERT_EQ(rows.size(), 1);
    // The saved width 1000 survives, and the unsaved 1200 and the background pick are lost; index
    // 10 keeps the value stored before.
    EXPECT_EQ(rows[0][0], "1000");
    EXPECT_EQ(rows[0][10], "8421504");
}

TEST_F(ConfigMainTest, ColoursRoundTripUnnamedValuesAndNullBecomesBlack) {
    MakeDatabase(m_db, ConfigRow{}, {});
    RunStatements(m_db, {"update CONFIG set GUI_BG_COLOR = 1193046, GUI_TITLE_FONT_COLOR = NULL, "
                         "GUI_LIST_FONT_COLOR = -16777201"}); // 0x123456; none; button face
    MessageCatcher catcher;
    TFrmMain& form = Start();
    // 0x123456 matches no named entry, so the box shows its custom entry and still reports the
    // exact value.
    EXPECT_EQ(form.ColorBox1->currentIndex(), widgets::ColorBox::CustomIndex);
    EXPECT_EQ(form.ColorBox1->Selected(), 0x123456);
    EXPECT_EQ(form.ColorBox2->currentText(), "Black");
    EXPECT_EQ(form.ColorBox3->currentText(), "Button Face");
    Save(catcher);
    const QList<QStringList> rows = CommittedConfig(m_db);
    ASSERT_EQ(rows.size(), 1);
    // NULL was shown as Black and is written back as 0; the other two return as stored.
    EXPECT_EQ(rows[0].mid(8), (QStringList{"0", "-16777201", "1193046"}));
}

TEST_F(ConfigMainTest, EmptiedJoystickFieldAndClickedCheckBoxAreSaved) {
    MakeDatabase(m_db, ConfigRow{}, {});
    RunStatements(m_db, {"update CONFIG set JOY_ENTER = 7, JOY_ESC = 8, DISABLE_MOUSE_CURSOR = NULL"});
    MessageCatcher catcher;
    TFrmMain& form = Start();
    EXPECT_EQ(form.DBEdit3->text(), "7");
    // NULL in DISABLE_MOUSE_CURSOR shows as the third, partial state.
    EXPECT_EQ(form.DBCheckBox1->checkState(), Qt::PartiallyChecked);
    Type(form.DBEdit3, "");
    // The click lands on the box itself; from the partial state it goes to Checked, not Unchecked.
    QTest::mouseClick(form.DBCheckBox1, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(form.DBCheckBox1->checkState(), Qt::Checked);
    Save(catcher);
    const QList<QStringList> rows = CommittedConfig(m_db);
    ASSERT_EQ(rows.size(), 1);
    // The emptied JOY_ENTER is stored as NULL ("-"), while the untouched JOY_ESC keeps 8.
    EXPECT_EQ(rows[0][2], "-");
    EXPECT_EQ(rows[0][3], "8");
    EXPECT_EQ(rows[0][7], "1");
}

TEST_F(ConfigMainTest, SaveRefusesTextThatIsNoIntegerAndKeepsTheRowPending) {
    MakeDatabase(m_db, std::nullopt, {});
    MessageCatcher catcher;
    TFrmMain& form = Start();
    // No Tab follows, so "6-0" is still in the edit when OK is pressed.
    form.DBEdit2->setFocus();
    form.DBEdit2->selectAll();
    QTest::keyClicks(form.DBEdit2, "6-0");
    form.ColorBox1->SetSelected(0x0000FF);
    EXPECT_EQ(Save(catcher), QStringList{"Error: Failed to save configuration: '6-0' is not a valid integer value"});
    // The failed save leaves the row in Insert state and commits nothing, so it can be tried
    // again.
    EXPECT_EQ(form.dtsConfig->State(), DataSetState::Insert);
    EXPECT_EQ(CommittedConfig(m_db).size(), 0);
    // Mended text saves; the colour picked before the failure is kept.
    form.DBEdit2->selectAll();
    QTest::keyClicks(form.DBEdit2, "480");
    EXPECT_EQ(Save(catcher), QStringList{"Message: Configuration saved successfully!"});
    const QList<QStringList> rows = CommittedConfig(m_db);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1], "480");
    // The red picked before the failure is saved as 255 (0x0000FF) in the background column.
    EXPECT_EQ(rows[0][10], "255");
}

TEST_F(ConfigMainTest, MissingDatabaseShowsTheErrorAndEnds) {
    // No MakeDatabase call here: the folder holds no data file.
    MessageCatcher catcher;
    TFrmMain& form = Start();
    ASSERT_EQ(catcher.messages.size(), 1);
    const QString prefix = "Error opening configuration file (DATA.FDB): ";
    EXPECT_TRUE(catcher.messages[0].text.startsWith(prefix));
    EXPECT_GT(catcher.messages[0].text.size(), prefix.size());
    EXPECT_EQ(catcher.messages[0].caption, "Error");
    EXPECT_TRUE(form.TerminateRequested());
    EXPECT_FALSE(QFile::exists(m_db)) << "nothing is created";
}

// Answers the colour chooser once it shows: picks colour, or cancels when it is invalid.
void AnswerChooser(const QColor& colour) {
    // The timer re-arms itself every 50 ms until a visible QColorDialog exists, because the
    // chooser opens inside the box's own modal loop after this call returns.
    QTimer::singleShot(50, [colour] {
        QColorDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QColorDialog*>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return AnswerChooser(colour);
        // An invalid colour stands for Cancel.
        if (!colour.isValid())
            return dialog->reject();
        dialog->setCurrentColor(colour);
        dialog->accept();
    });
}

TEST(ColorBoxTest, CustomEntryOpensTheChooserAndCancelKeepsTheColour) {
    widgets::ColorBox box;
    box.SetSelected(0x0000FF);
    const struct {
        QColor answer;
        qint32 value;
        QString shown;
    } cases[] = {{QColor(), 0x0000FF, "Red"},
                 {QColor(0x12, 0x34, 0x56), 0x563412, "Custom..."},
                 {QColor(Qt::white), 0xFFFFFF, "White"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        AnswerChooser(c.answer);
        // As a user's pick does: the entry becomes current, then it is reported.
        box.setCurrentIndex(widgets::ColorBox::CustomIndex);
        // Selecting the index alone does not open the chooser; the activated signal, as a user's
        // pick sends it, is what does.
        emit box.activated(widgets::ColorBox::CustomIndex);
        EXPECT_EQ(box.Selected(), c.value);
        EXPECT_EQ(box.currentText(), c.shown);
    }
}

// Child side: saves a width, changes it again without saving, says so and waits to be killed.
int SaveAndWait(const QString& exeFolder) {
    MessageCatcher catcher;
    TFrmMain form(exeFolder);
    form.show();
    // 1111 is saved through Button4Click, then 2222 is set and left unsaved.
    form.dtsConfig->FieldByName("WIDTH").SetAsInteger(1111);
    form.Button4Click();
    form.dtsConfig->FieldByName("WIDTH").SetAsInteger(2222);
    // The parent reads this line from the pipe. The flush matters because stdout to a pipe is
    // fully buffered and the process never exits normally.
    std::printf("%s\n", catcher.messages.value(0).text.toUtf8().constData());
    std::fflush(stdout);
    // The process stays alive with 2222 pending until the parent kills it.
    for (;;)
        QTest::qWait(100);
}

TEST_F(ConfigMainTest, KillRightAfterSaveKeepsTheSavedValues) {
    MakeDatabase(m_db, ConfigRow{}, {});
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The same test binary is started in child mode (see main), with this test's program folder.
    child.start(QCoreApplication::applicationFilePath(), {"--save-and-wait", m_exe});
    // The wait ends early if the child dies, so a crash fails on the read below instead of waiting
    // the full 30 s.
    ASSERT_TRUE(WaitFor([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(child.readLine().trimmed(), "Configuration saved successfully!");
    child.kill(); // SIGKILL: nothing of the program runs any more
    ASSERT_TRUE(child.waitForFinished(10000));
    const QList<QStringList> rows = CommittedConfig(m_db);
    ASSERT_EQ(rows.size(), 1);
    // The committed 1111 survives the kill; the pending 2222 does not.
    EXPECT_EQ(rows[0][0], "1111");
}

} // namespace

int main(int argc, char** argv) {
    // Child mode for KillRightAfterSaveKeepsTheSavedValues runs no tests, just SaveAndWait.
    if (argc == 3 && QByteArray(argv[1]) == "--save-and-wait") {
        widgets::Application app(argc, argv);
        return SaveAndWait(QString::fromLocal8Bit(argv[2]));
    }
    return RunTestsOnXvfb(argc, argv, 1024, 768, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        app.SetTitle("Ludora Config Manager");
        return RUN_ALL_TESTS();
    });
}
