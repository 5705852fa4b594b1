// The data-aware edit and check box over a real configuration file.
#include "tests/support/FormFixture.h"

#include "dbcontrols/DBCheckBox.h"
#include "dbcontrols/DBEdit.h"
#include "dbcontrols/DataSource.h"
#include "shared/ConfigStatements.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "tests/support/TestMain.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace ludora;
using namespace ludora::dbcontrols;
using namespace ludora::test;

namespace {

// A window with two edits and a check box over the settings row (or the
// first system for string fields), everything pending in edit state.
class Controls : public ::testing::Test {
protected:
    // Builds a fresh database whose settings row has DISABLE_MOUSE_CURSOR left NULL and one system
    // named Alpha. Only the config data set is put in edit state here; the systems data set stays
    // open for browsing, so the string test enters edit state itself.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ConfigRow config;
        config.disableMouseCursor = std::nullopt;
        MakeDatabase(m_dir.filePath("data.fdb"), config, {{"Alpha", "*.smc", "emu", "/", "/"}});
        m_db.SetDatabaseName(m_dir.filePath("data.fdb"));
        m_db.Open();
        m_config.emplace(m_db);
        m_config->SetSelectSql(DtsConfigSelect);
        m_config->SetModifySql(DtsConfigModify);
        m_config->Open();
        // Edit state on the config row lets the edits and the check box write their fields without
        // a separate Edit call in each test.
        m_config->Edit();
        m_systems.emplace(m_db);
        m_systems->SetSelectSql(DtsSystemsSelect);
        m_systems->Open();
        // Both data sources are children of the window, so Qt deletes them along with it.
        m_configSource = new DataSource(&*m_config, &m_window);
        m_systemsSource = new DataSource(&*m_systems, &m_window);

        auto* layout = new QVBoxLayout(&m_window);
        m_width = new DBEdit(&m_window);
        m_width->SetDataSource(m_configSource, "WIDTH");
        m_name = new DBEdit(&m_window);
        m_name->SetDataSource(m_systemsSource, "DISPLAYNAME");
        m_other = new QLineEdit(&m_window);
        m_check = new DBCheckBox("Disable Mouse Cursor", &m_window);
        m_check->SetDataSource(m_configSource, "DISABLE_MOUSE_CURSOR");
        // The plain QLineEdit is the neutral target that tests move the focus to when they leave a
        // data-aware control.
        for (QWidget* w : std::initializer_list<QWidget*>{m_width, m_name, m_other, m_check})
            layout->addWidget(w);
        m_window.show();
        m_window.activateWindow();
        // Focus-in and focus-out events only arrive in an active window, and the tests depend on
        // them to write fields.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    void TearDown() override {
        m_window.hide();
        // The data sets are released here, before the window and its controls are destroyed.
        m_config.reset();
        m_systems.reset();
    }

    Field& F(const char* name) { return m_config->FieldByName(name); }

    // Types into the edit, then moves the focus on, as a user leaves a field.
    void TypeAndLeave(DBEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        // Deleting the selection first makes the typed text replace the whole value, so an empty
        // string leaves the edit empty.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        m_other->setFocus(Qt::TabFocusReason);
        // The focus change is awaited for up to 2000 ms before the caller checks the field.
        ASSERT_TRUE(WaitFor([&] { return m_other->hasFocus(); }, 2000));
    }

    QTemporaryDir m_dir;
    Database m_db;
    std::optional<DataSet> m_config;
    std::optional<DataSet> m_systems;
    QWidget m_window;
    DataSource* m_configSource = nullptr;
    DataSource* m_systemsSource = nullptr;
    DBEdit* m_width = nullptr;
    DBEdit* m_name = nullptr;
    QLineEdit* m_other = nullptr;
    DBCheckBox* m_check = nullptr;
};

TEST_F(Controls, IntegerEditTakesOnlyDigitsAndSigns) {
    m_width->setFocus();
    m_width->selectAll();
    QTest::keyClick(m_width, Qt::Key_Delete);
    // Letters, the space, the dot and the comma are dropped, while digits and both sign characters
    // are kept wherever they fall, giving "12-+3".
    QTest::keyClicks(m_width, "1a2 b-+3x.,");
    EXPECT_EQ(m_width->text(), "12-+3");
    // A string field takes any character.
    m_name->setFocus();
    // No selectAll here, so the text is appended after the existing "Alpha".
    QTest::keyClicks(m_name, "a b");
    EXPECT_TRUE(m_name->text().endsWith("a b"));
}

TEST_F(Controls, TypedValueReachesTheFieldOnlyWhenTheEditIsLeft) {
    // 1024 is the width stored in the default settings row.
    EXPECT_EQ(m_width->text(), "1024");
    m_width->setFocus();
    m_width->selectAll();
    QTest::keyClicks(m_width, "+640");
    EXPECT_EQ(F("WIDTH").AsInteger(), 1024) << "still typing";
    m_other->setFocus(Qt::TabFocusReason);
    // Leaving the edit converts "+640" to 640 and redisplays it without the sign.
    EXPECT_EQ(F("WIDTH").AsInteger(), 640);
    EXPECT_EQ(m_width->text(), "640");

    TypeAndLeave(m_width, "");
    // Leaving an empty integer edit stores NULL rather than zero.
    EXPECT_TRUE(F("WIDTH").IsNull());
    EXPECT_EQ(m_width->text(), "");
}

TEST_F(Controls, NonIntegerIsRefusedWithTheLayersMessageAndKeepsTheFocus) {
    // Each case gets past the key filter but is refused on leaving: a sign in the middle, a sign
    // with no digits, and an eleven-digit number.
    for (const QString text : {"1-2", "+", "99999999999"}) {
        SCOPED_TRACE(text.toStdString());
        // A new catcher for each case, so messages[0] is this case's message.
        MessageCatcher catcher;
        TypeAndLeave(m_width, text);
        ASSERT_TRUE(WaitFor([&] { return !catcher.messages.isEmpty(); }, 5000));
        EXPECT_EQ(catcher.messages[0].text, QString("'%1' is not a valid integer value.").arg(text));
        // The caption is the application title set in main.
        EXPECT_EQ(catcher.messages[0].caption, "Test Title");
        EXPECT_EQ(catcher.messages[0].icon, int(QMessageBox::Critical));
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == m_width; }, 10000));
        EXPECT_EQ(m_width->text(), text);
        EXPECT_EQ(F("WIDTH").AsInteger(), 1024);
        // Calling UpdateRecord directly on invalid text also throws and leaves the field
        // unchanged.
        EXPECT_THROW(m_width->UpdateRecord(), std::exception);
    }
}

TEST_F(Controls, FieldWrittenElsewhereReplacesTypedText) {
    m_width->setFocus();
    QTest::keyClicks(m_width, "55");
    // A write made from outside while the user is typing wins: the display is reset and no longer
    // counts as modified, so leaving will not store "55".
    F("WIDTH").SetAsString("7");
    EXPECT_EQ(m_width->text(), "7");
    EXPECT_FALSE(m_width->Modified());
}

// The column counts characters, not UTF-16 units: text with emoji (two
// units each) is cut at 50 characters, never inside one, keeping what came
// after the cursor.
TEST_F(Controls, StringEditTakesTheColumnsCharactersAndNeverHalfOfOne) {
    EXPECT_EQ(m_name->text(), "Alpha");
    EXPECT_EQ(m_name->MaxCharacters(), 50);
    EXPECT_EQ(m_width->MaxCharacters(), 0);
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
    QString fifty;
    for (int i = 0; i < 25; ++i)
        fifty += emoji + u'x';
    const struct {
        const char* name;
        QString before; // the cursor at '|'
        QString pasted;
        QString expected;
    } cases[] = {
        {"fits exactly", "|", fifty, fifty},
        {"one too many", "|", fifty + emoji, fifty},
        {"cut where an emoji begins", "|", QString(49, u'x') + emoji + emoji, QString(49, u'x') + emoji},
        {"into the middle", "ab|cd", emoji.repeated(60), "ab" + emoji.repeated(46) + "cd"},
        // A flag is two characters that show as one: it is kept whole or not at all.
        {"a flag at the limit", "|", QString(49, u'y') + QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"),
         QString(49, u'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // As in the emulator editor, the row is in edit state while the edits show.
        m_systems->Edit();
        m_name->setFocus();
        m_name->setText(QString(c.before).remove(u'|'));
        // The cursor is placed at the index where '|' stood, so "ab|cd" puts it at 2 and 60 pasted
        // emoji are cut to the 46 that fit beside the 4 existing characters.
        m_name->setCursorPosition(int(c.before.indexOf(u'|')));
        QApplication::clipboard()->setText(c.pasted);
        // Pasting with Ctrl+V runs the pasted text through the edit's character limit.
        QTest::keyClick(m_name, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(m_name->text(), c.expected);
        ASSERT_TRUE(m_name->Modified());
        // Writes the cut text into the field, and the assertion below checks that the stored value
        // matches the display.
        m_name->UpdateRecord();
        EXPECT_EQ(m_systems->FieldByName("DISPLAYNAME").AsString(), c.expected);
        m_systems->Cancel();
    }
}

TEST_F(Controls, CheckBoxShowsThreeStatesAndAClickWritesOneOrZero) {
    const struct {
        const char* stored; // nullptr: NULL
        Qt::CheckState shown;
        const char* afterClick;
    } cases[] = {
        {nullptr, Qt::PartiallyChecked, "1"},
        {"7", Qt::PartiallyChecked, "1"},
        {"1", Qt::Checked, "0"},
        {"0", Qt::Unchecked, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "NULL");
        if (c.stored)
            F("DISABLE_MOUSE_CURSOR").SetAsString(c.stored);
        else
            F("DISABLE_MOUSE_CURSOR").Clear();
        EXPECT_EQ(m_check->checkState(), c.shown);
        // The click lands 5 pixels from the left edge, at half the height, where the check box
        // draws its indicator.
        QTest::mouseClick(m_check, Qt::LeftButton, {}, QPoint(5, m_check->height() / 2));
        // From NULL, an unknown value such as "7", or "0", one click stores "1"; only "1" turns
        // into "0".
        EXPECT_EQ(F("DISABLE_MOUSE_CURSOR").AsString(), c.afterClick);
        EXPECT_EQ(m_check->checkState(), QString(c.afterClick) == "1" ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace

// Runs the whole suite on an 800 by 600 virtual X display.
int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, 800, 600, [&] {
        // The platform plugin is chosen when the application object is built, so it has to be set
        // before that.
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        app.SetTitle("Test Title");
        return RUN_ALL_TESTS();
    });
}
