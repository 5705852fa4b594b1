// The "&Emulators" page and the emulator editor, driven through the real
// main window over real data.fdb files.
#include "tests/support/ConfigManagerFixture.h"
#include "tests/support/FormFixture.h"
#include "tests/support/XvfbServer.h"

#include "configmanager/uFrmMain.h"
#include "configmanager/uFrmKnownEmulators.h"
#include "configmanager/uFrmManEmulator.h"
#include "dbcontrols/DBCheckBox.h"
#include "dbcontrols/DBEdit.h"
#include "dbcontrols/DBGrid.h"
#include "dbcontrols/DBNavigator.h"
#include "shared/ConfigStatements.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbStatement.h"
#include "widgets/FormScale.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace ludora;
using namespace ludora::config;
using namespace ludora::test;

namespace {

// closeUsingWmClose is optional because the column may be NULL, which ReadCommitted leaves unset.
struct StoredRow {
    qint32 id = 0;
    QString displayName, romExtensions, commandLine, workingDir, romFolder;
    std::optional<qint32> closeUsingWmClose;
};

// What another connection sees: only what has been committed.
QList<StoredRow> ReadCommitted(const QString& path) {
    QList<StoredRow> result;
    // This uses a separate connection, so rows posted but not committed by the open window are not
    // seen.
    ForEachCommittedRow(path, "select * from SYSTEMS order by ID", [&](DataSet& rows) {
        StoredRow row;
        row.id = rows.FieldByName("ID").AsInteger();
        row.displayName = rows.FieldByName("DISPLAYNAME").AsString();
        row.romExtensions = rows.FieldByName("ROMEXTENSIONS").AsString();
        row.commandLine = rows.FieldByName("COMMANDLINE").AsString();
        row.workingDir = rows.FieldByName("WORKINGDIR").AsString();
        row.romFolder = rows.FieldByName("ROMFOLDER").AsString();
        if (!rows.FieldByName("CLOSE_USING_WM_CLOSE").IsNull())
            row.closeUsingWmClose = rows.FieldByName("CLOSE_USING_WM_CLOSE").AsInteger();
        result.append(row);
    });
    return result;
}

class EmulatorsTest : public ConfigManagerFixture {
protected:
    // A fresh folder each time, so one test may start over with other rows.
    // prepare runs on the new database before the program opens it.
    void Start(const QList<SystemRow>& rows, const QStringList& prepare = {}) {
        // A new folder each call lets one test call Start several times with different rows.
        NewFolder();
        MakeDatabase(m_db, ConfigRow{}, rows);
        RunStatements(m_db, prepare);
        // The check runs on the freshly opened form; a database that failed to open fails the test
        // here.
        ShowConfigManager(false, [](TFrmMain& form) { ASSERT_FALSE(form.TerminateRequested()); });
        // Page 1 is the "&Emulators" page, which holds the grid and its buttons.
        m_form->PageControl1->setCurrentIndex(1);
    }
    void TearDown() override {
        // Timers whose dialog never showed are still polling; deleting them stops them firing into
        // the next test. QPointer makes already deleted ones null, and deleting null does nothing.
        for (QTimer* timer : m_waiting)
            delete timer;
        m_waiting.clear();
        ConfigManagerFixture::TearDown();
    }

    // Runs action on the next modal window of type T once it shows; a
    // dialog that the action leaves open is closed after it, so a failed
    // expectation inside cannot hang the test.
    template <typename T> void When(std::function<void(T*)> action) {
        // The timer is polled every 10 ms because the action must run inside the dialog's own
        // modal loop, which only starts once the triggering call has been made.
        QPointer<QTimer> timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, action] {
            // qobject_cast skips a modal widget of another type, so a waiter for a QMessageBox
            // does not take an editor.
            auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!widget || !widget->isVisible())
                return;
            // Stopping first keeps the action from running twice if it opens a nested modal loop
            // of its own.
            timer->stop();
            // The guard turns null if the action's own close deleted the widget, so reject is only
            // called on a live, still shown dialog.
            QPointer<T> guard(widget);
            action(widget);
            if (guard && guard->isVisible())
                guard->reject();
        });
        m_waiting.append(timer);
        timer->start();
    }
    // Opens the editor through open and runs action in it.
    void InEditor(const std::function<void()>& open, std::function<void(TFrmManEmulator*)> action) {
        // The editor is modal, so the action runs and finishes inside open(); shown is true
        // afterwards only if that happened.
        bool shown = false;
        When<TFrmManEmulator>([&](TFrmManEmulator* editor) {
            shown = true;
            action(editor);
        });
        open();
        ASSERT_TRUE(shown) << "the editor did not open";
    }
    void InEditor(QPushButton* button, std::function<void(TFrmManEmulator*)> action) {
        InEditor([button] { button->click(); }, std::move(action));
    }
    // Appends text as typed; the edit may have selected all on taking the focus.
    static void Type(QWidget* edit, const QString& text) {
        edit->setFocus();
        // end(false) puts the cursor at the end without selecting, so text is appended: " more" on
        // Snes gives "Super NES more".
        if (auto* line = qobject_cast<QLineEdit*>(edit))
            line->end(false);
        QTest::keyClicks(edit, text);
    }
    void AddExtension(TFrmManEmulator* editor, const QString& text) {
        // This must be registered before the click, because the input dialog blocks inside
        // Button1's click.
        When<QInputDialog>([text](QInputDialog* input) {
            EXPECT_EQ(input->windowTitle(), "Insert ROM extension");
            EXPECT_EQ(input->labelText(), "Extension:");
            EXPECT_EQ(input->textValue(), "");
            input->setTextValue(text);
            input->accept();
        });
        editor->Button1->click();
    }
    // Types path as the file name, as a user would, and confirms it.
    static void Choose(QFileDialog* dialog, const QString& path) {
        // The name field is looked up by object name; a dialog without one fails the test rather
        // than accepting an unset path.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(name);
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept();
    }
    QStringList Entries(TFrmManEmulator* editor) const {
        QStringList entries;
        for (int i = 0; i < editor->ListBox1->count(); ++i)
            entries.append(editor->ListBox1->item(i)->text());
        return entries;
    }

    QList<QPointer<QTimer>> m_waiting;
};

// Stored extension lists end each entry with CR then a semicolon.
const SystemRow Snes{"Super NES", "*.smc\r;*.sfc\r;", "/usr/games/snes9x -f", "/home/emu/", "/home/roms/snes/"};
const SystemRow Genesis{"Genesis", "*.bin\r;", "/usr/games/gens", "/home/gens/", "/home/roms/gen/"};

TEST_F(EmulatorsTest, PageShowsRowsButtonsAndNavigator) {
    Start({Snes, Genesis});
    EXPECT_EQ(m_form->Button1->text(), "&Add Emulator...");
    EXPECT_EQ(m_form->Button2->text(), "&Modify Emulator...");
    EXPECT_EQ(m_form->Button3->text(), "&Delete emulator");
    const widgets::FormScale scale = widgets::FormScale::For(m_form->font());
    EXPECT_EQ(m_form->DBGrid1->geometry(), scale.Rect(8, 8, 545, 249));
    EXPECT_EQ(m_form->DBNavigator1->geometry(), scale.Rect(9, 261, 544, 25));
    ASSERT_EQ(m_form->DBGrid1->model()->rowCount(), 2);
    // Genesis is listed first although Snes was made first.
    EXPECT_EQ(m_form->DBGrid1->model()->index(0, 0).data().toString(), "Genesis");
    EXPECT_EQ(m_form->DBGrid1->model()->index(1, 0).data().toString(), "Super NES");
}

TEST_F(EmulatorsTest, AddThenLeavingWithoutOkAddsNothing) {
    // The ways to leave the editor without OK: the Close button, Esc in an edit, and closing the
    // window.
    const std::function<void(TFrmManEmulator*)> ways[] = {
        [](TFrmManEmulator* e) { e->Button4->click(); },
        [](TFrmManEmulator* e) { QTest::keyClick(e->DBEdit2, Qt::Key_Escape); },
        [](TFrmManEmulator* e) { e->close(); },
    };
    Start({Snes});
    for (const auto& leave : ways) {
        InEditor(m_form->Button1, [&](TFrmManEmulator* editor) {
            EXPECT_EQ(editor->windowTitle(), "Add new emulator");
            EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Insert);
            Type(editor->DBEdit1, "Dropped");
            Type(editor->DBEdit2, "/bin/true");
            leave(editor);
            EXPECT_FALSE(editor->isVisible());
        });
        // Each way cancels the pending insert: the data set is back in Browse and the grid still
        // has one row.
        EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Browse);
        EXPECT_EQ(m_form->DBGrid1->model()->rowCount(), 1);
        EXPECT_TRUE(m_form->isVisible()) << "Esc closes the editor only";
    }
    m_form->close();
    m_form.reset();
    // Checked only after the window closed, so nothing was left pending to be committed at close
    // either.
    ASSERT_EQ(ReadCommitted(m_db).size(), 1);
}

TEST_F(EmulatorsTest, AddWithOkPostsAndCommitsAtOnce) {
    Start({Snes});
    // The last ID before the add, to check the new one is the next value.
    const qint32 lastId = ReadCommitted(m_db).first().id;
    InEditor(m_form->Button1, [&](TFrmManEmulator* editor) {
        // A new row starts with the WM_CLOSE box checked, which is stored as 1 below.
        EXPECT_EQ(editor->DBCheckBox1->checkState(), Qt::Checked);
        Type(editor->DBEdit1, "Atari");
        Type(editor->DBEdit2, "/usr/bin/stella -fullscreen");
        Type(editor->DBEdit3, "/opt/stella");
        Type(editor->DBEdit4, "/srv/roms/atari");
        AddExtension(editor, "*.a26");
        AddExtension(editor, "*.bin");
        // Enter in an edit runs OK.
        QTest::keyClick(editor->DBEdit4, Qt::Key_Return);
        EXPECT_FALSE(editor->isVisible());
    });
    EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Browse);
    EXPECT_EQ(m_form->DBGrid1->model()->rowCount(), 2);

    // Visible to another connection while the Config Manager still runs.
    const QList<StoredRow> rows = ReadCommitted(m_db);
    ASSERT_EQ(rows.size(), 2);
    const StoredRow& added = rows[1];
    EXPECT_EQ(added.id, lastId + 1) << "ID from the generator";
    EXPECT_EQ(added.displayName, "Atari");
    EXPECT_EQ(added.commandLine, "/usr/bin/stella -fullscreen");
    // The folders get a trailing "/" on save: "/opt/stella" is stored as "/opt/stella/".
    EXPECT_EQ(added.workingDir, "/opt/stella/");
    EXPECT_EQ(added.romFolder, "/srv/roms/atari/");
    // Entries are stored as typed, each followed by CR and a semicolon.
    EXPECT_EQ(added.romExtensions, "*.a26\r;*.bin\r;");
    EXPECT_EQ(added.closeUsingWmClose, 1);

    // Reopened, the list reads back as typed.
    m_form->dtsSystems->Last();
    InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
        EXPECT_EQ(editor->windowTitle(), "Modify existing emulator");
        EXPECT_EQ(Entries(editor), QStringList({"*.a26", "*.bin"}));
        EXPECT_EQ(editor->DBEdit3->text(), "/opt/stella/");
    });
}

TEST_F(EmulatorsTest, ExtensionListIsStoredWithCrAndSemicolonAndReadBackByEntries) {
    struct Case {
        const char* name;
        QString stored;
        QStringList added;
        QString expectedStored;
        QStringList readBack;
    };
    const Case cases[] = {
        {"emptied list stores the empty text", "*.smc\r;", {}, "", {}},
        {"entries kept in order, duplicates allowed",
         "",
         {"*.b", "*.a", "*.b"},
         "*.b\r;*.a\r;*.b\r;",
         {"*.b", "*.a", "*.b"}},
        {"an entry with ; comes back as two", "", {"*.x;*.y"}, "*.x;*.y\r;", {"*.x", "*.y"}},
        {"typed as is, blanks kept", "", {" *.z "}, " *.z \r;", {" *.z "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemRow row = Snes;
        row.romExtensions = c.stored;
        Start({row});
        InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
            // Entries are removed one by one, always the first selected and then Button2, until
            // the list is empty.
            while (editor->ListBox1->count() > 0) {
                editor->ListBox1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
                editor->Button2->click();
            }
            for (const QString& text : c.added)
                AddExtension(editor, text);
            // OK stores the list, then the editor is reopened to see how it reads back.
            editor->Button3->click();
        });
        ASSERT_EQ(ReadCommitted(m_db).size(), 1);
        EXPECT_EQ(ReadCommitted(m_db).first().romExtensions, c.expectedStored);
        InEditor(m_form->Button2, [&](TFrmManEmulator* editor) { EXPECT_EQ(Entries(editor), c.readBack); });
    }
}

TEST_F(EmulatorsTest, StoredExtensionTextsReadAsEntries) {
    struct Case {
        QString text;
        QStringList entries;
    };
    const Case cases[] = {
        {"", {}},
        {"*.a\r;*.b\r;", {"*.a", "*.b"}},
        {"*.a;*.b", {"*.a", "*.b"}},
        {"*.a\r\n*.b\n", {"*.a", "*.b"}},
        {"*.a;;*.b;", {"*.a", "", "*.b"}},
        {"*.a\r*.b", {"*.a", "*.b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The splitting rules as these cases show them: CR, LF, CRLF and ";" each end an entry,
        // and a "\r;" pair counts once. An empty entry between two ";" is kept, but a trailing
        // separator adds none, so "*.a;;*.b;" gives three entries and "" gives none.
        EXPECT_EQ(TFrmManEmulator::SplitExtensionList(c.text), c.entries);
    }
}

TEST_F(EmulatorsTest, OkRefusesEachMissingFieldInOrderWithFocusOnIt) {
    struct Case {
        QString name, commandLine, workingDir, romFolder;
        const char* message;
        // The number of the edit that must hold focus, counted in DBEdit1 to DBEdit4 order.
        int focused; // 1..4
    };
    const Case cases[] = {
        {" \t ", "/bin/emu", "/w", "/r", "You must specify a Display Name", 1},
        {"", "", "", "", "You must specify a Display Name", 1},
        {"Emu", "  ", "", "", "You must specify an Emulator Command Line", 2},
        {"Emu", "/bin/emu", "", "/r", "You must specify a Working Directory", 3},
        {"Emu", "/bin/emu", "/w", " ", "You must specify the ROMs Folder", 4},
    };
    Start({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        InEditor(m_form->Button1, [&](TFrmManEmulator* editor) {
            ludora::dbcontrols::DBEdit* edits[] = {editor->DBEdit1, editor->DBEdit2, editor->DBEdit3, editor->DBEdit4};
            const QString texts[] = {c.name, c.commandLine, c.workingDir, c.romFolder};
            // All four edits are typed even when empty, so each one has held focus before OK.
            for (int i = 0; i < 4; ++i)
                Type(edits[i], texts[i]);
            MessageCatcher boxes;
            editor->Button3->click();
            ASSERT_EQ(boxes.messages.size(), 1);
            EXPECT_EQ(boxes.messages[0].text, c.message);
            EXPECT_EQ(boxes.messages[0].caption, "Message");
            EXPECT_TRUE(editor->isVisible());
            // Focus moves to the edit the message is about.
            EXPECT_EQ(editor->focusWidget(), edits[c.focused - 1]);
            EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Insert);
            // A failed check changes no field: "/w" is not yet given its trailing "/".
            EXPECT_EQ(editor->DBEdit3->text(), c.workingDir) << "nothing changed before the checks pass";
        });
        EXPECT_TRUE(ReadCommitted(m_db).isEmpty());
    }
}

TEST_F(EmulatorsTest, OverlongNameAndExtensionListAreCutAndPosted) {
    Start({});
    InEditor(m_form->Button1, [&](TFrmManEmulator* editor) {
        Type(editor->DBEdit1, QString(60, 'N'));
        // Of 60 typed characters the edit keeps 50.
        EXPECT_EQ(editor->DBEdit1->text().size(), 50) << "the edit takes no more than the column";
        Type(editor->DBEdit2, "/bin/emu");
        Type(editor->DBEdit3, "/w");
        Type(editor->DBEdit4, "/r");
        for (int i = 0; i < 6; ++i)
            AddExtension(editor, QString("*.ext%1").arg(i));
        editor->Button3->click();
        EXPECT_FALSE(editor->isVisible());
    });
    const QList<StoredRow> rows = ReadCommitted(m_db);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].displayName, QString(50, 'N'));
    EXPECT_EQ(rows[0].romExtensions, QString("*.ext0\r;*.ext1\r;*.ext2\r;*.ext3\r;*.ext4\r;*.ext5\r;").left(50));
}

TEST_F(EmulatorsTest, ModifyThenCloseKeepsStoredValuesPickersIncluded) {
    QTemporaryDir picked;
    const QString program = picked.filePath("emu");
    // MakeFiles makes "emu" as a file and "roms/" as a folder inside the temporary folder.
    MakeFiles(picked.path(), {"emu", "roms/"});
    // The owner execute bit is set on the program.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Start({Snes});
    InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
        Type(editor->DBEdit1, " more");
        // SpeedButton3 picks the program into DBEdit2, and SpeedButton2 below picks the ROMs
        // folder into DBEdit4.
        When<QFileDialog>([&](QFileDialog* dialog) { Choose(dialog, program); });
        editor->SpeedButton3->click();
        EXPECT_EQ(editor->DBEdit2->text(), program);
        When<QFileDialog>([&](QFileDialog* dialog) {
            // A folder picker accepts the directory it is showing, so setting the directory before
            // accepting is the pick.
            dialog->setDirectory(picked.filePath("roms"));
            static_cast<QDialog*>(dialog)->accept();
        });
        editor->SpeedButton2->click();
        EXPECT_EQ(editor->DBEdit4->text(), picked.filePath("roms"));
        // Close must discard the picked values along with the typed name.
        editor->Button4->click();
    });
    // Still the open window's data set: after Close its fields hold the stored values again.
    EXPECT_EQ(m_form->dtsSystems->FieldByName("COMMANDLINE").AsString(), Snes.commandLine);
    EXPECT_EQ(m_form->dtsSystems->FieldByName("ROMFOLDER").AsString(), Snes.romFolder);
    m_form->close();
    m_form.reset();
    const QList<StoredRow> rows = ReadCommitted(m_db);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].displayName, Snes.displayName);
    EXPECT_EQ(rows[0].commandLine, Snes.commandLine);
    EXPECT_EQ(rows[0].workingDir, Snes.workingDir);
    EXPECT_EQ(rows[0].romFolder, Snes.romFolder);
}

TEST_F(EmulatorsTest, PickersReplaceFieldsAndCancelledPickersChangeNothing) {
    QTemporaryDir picked;
    MakeFiles(picked.path(), {"bin dir/", "bin dir/emu", "work/", "roms/"});
    const QString program = picked.filePath("bin dir/emu");
    // The program sits in a folder whose name contains a blank.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Start({Snes});
    InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
        // Cancelled: nothing changes.
        for (QToolButton* button : {editor->SpeedButton1, editor->SpeedButton2, editor->SpeedButton3}) {
            // Each cancelled picker gets its own waiter registered before its click, as each
            // dialog blocks inside that click.
            When<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
            button->click();
        }
        EXPECT_EQ(editor->DBEdit2->text(), Snes.commandLine);
        EXPECT_EQ(editor->DBEdit3->text(), Snes.workingDir);
        EXPECT_EQ(editor->DBEdit4->text(), Snes.romFolder);

        When<QFileDialog>([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Select emulator executable file:");
            EXPECT_EQ(dialog->nameFilters().size(), 2);
            EXPECT_TRUE(dialog->nameFilters().value(0).startsWith("Executable Files"));
            EXPECT_TRUE(dialog->nameFilters().value(1).startsWith("All Files"));
            Choose(dialog, program);
        });
        editor->SpeedButton3->click();
        // The blank in the folder would split the started command line.
        EXPECT_EQ(editor->DBEdit2->text(), "\"" + program + "\"");
        // Picking the program also sets the working directory to the program's folder, with a
        // trailing "/".
        EXPECT_EQ(editor->DBEdit3->text(), picked.filePath("bin dir") + "/");

        When<QFileDialog>([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Select Folder:");
            dialog->setDirectory(picked.filePath("work"));
            static_cast<QDialog*>(dialog)->accept();
        });
        editor->SpeedButton1->click();
        // The folder picker leaves no trailing "/" in the edit; OK adds it when storing.
        EXPECT_EQ(editor->DBEdit3->text(), picked.filePath("work"));
        When<QFileDialog>([&](QFileDialog* dialog) {
            dialog->setDirectory(picked.filePath("roms"));
            static_cast<QDialog*>(dialog)->accept();
        });
        editor->SpeedButton2->click();
        EXPECT_EQ(editor->DBEdit4->text(), picked.filePath("roms"));
        editor->Button3->click();
    });
    const StoredRow row = ReadCommitted(m_db).value(0);
    EXPECT_EQ(row.commandLine, "\"" + program + "\"");
    EXPECT_EQ(row.workingDir, picked.filePath("work") + "/");
    EXPECT_EQ(row.romFolder, picked.filePath("roms") + "/");
}

TEST_F(EmulatorsTest, ModifyDeleteAndDoubleClickWithoutRowsDoNothing) {
    Start({});
    bool opened = false;
    // QDialog matches any modal dialog, so any box opened by the three actions below would set
    // opened.
    When<QDialog>([&](QDialog*) { opened = true; });
    m_form->Button2->click();
    m_form->Button3->click();
    // A dialog would have been modal: each call above returns only once it closed.
    QTest::mouseDClick(m_form->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_FALSE(opened);
    EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Browse);
}

TEST_F(EmulatorsTest, DoubleClickOnTheGridModifiesTheCurrentRow) {
    Start({Snes, Genesis});
    // Row 1 is Super NES in the grid's order.
    const QRect cell = m_form->DBGrid1->visualRect(m_form->DBGrid1->model()->index(1, 2));
    InEditor([&] { QTest::mouseDClick(m_form->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center()); },
             [&](TFrmManEmulator* editor) {
                 EXPECT_EQ(editor->windowTitle(), "Modify existing emulator");
                 // A double-click edits the row under the cursor, as Modify does, and leaves
                 // Browse again once the editor is closed.
                 EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Edit);
                 EXPECT_EQ(editor->DBEdit1->text(), Snes.displayName);
                 EXPECT_EQ(Entries(editor), QStringList({"*.smc", "*.sfc"}));
             });
    EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Browse);
}

TEST_F(EmulatorsTest, DeleteAsksAndOnlyYesDeletes) {
    Start({Snes, Genesis});
    // No is answered first and must delete nothing; Yes is answered second and deletes.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        When<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->text(), "Confirm emulator exclusion?");
            EXPECT_EQ(box->windowTitle(), "Confirmation");
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // No is the default button, so Enter on the box keeps the row.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
            box->button(answer)->click();
        });
        m_form->Button3->click();
        EXPECT_EQ(ReadCommitted(m_db).size(), answer == QMessageBox::Yes ? 1 : 2);
    }
    EXPECT_EQ(m_form->DBGrid1->model()->rowCount(), 1);
    // The current row was the grid's first, Genesis; Snes remains.
    EXPECT_EQ(ReadCommitted(m_db).first().displayName, Snes.displayName) << "the current row, Genesis, went";
}

TEST_F(EmulatorsTest, FailedPostAndDeleteAreReportedAndCanBeRetried) {
    Start({Snes});
    // Another connection holds the row, so ours cannot write it.
    Database other;
    other.SetDatabaseName(m_db);
    other.Open();
    DataSet lock(other);
    lock.SetSelectSql(DtsSystemsSelect);
    lock.SetModifySql(DtsSystemsModify);
    lock.Open();
    lock.Edit();
    lock.FieldByName("DISPLAYNAME").SetAsString("Locked");
    lock.Post();

    InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
        // The typed "2" is appended, making "Super NES2".
        Type(editor->DBEdit1, "2");
        {
            MessageCatcher boxes;
            editor->Button3->click();
            ASSERT_EQ(boxes.messages.size(), 1);
            EXPECT_TRUE(boxes.messages[0].text.startsWith("Failed to insert/update emulator: "));
            EXPECT_GT(boxes.messages[0].text.size(), QString("Failed to insert/update emulator: ").size());
            EXPECT_EQ(boxes.messages[0].caption, "Error");
        }
        EXPECT_TRUE(editor->isVisible());
        // The failed post leaves the row in Edit and the editor open with the typed values, so OK
        // can be pressed again.
        EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Edit);
        EXPECT_EQ(editor->DBEdit3->text(), Snes.workingDir) << "already ends with a separator";

        // Closing the other connection releases its hold. Our retry then writes "Super NES2" over
        // the committed "Locked".
        other.Close(); // the lock goes away (committing "Locked")
        editor->Button3->click();
        EXPECT_FALSE(editor->isVisible());
    });
    EXPECT_EQ(ReadCommitted(m_db).first().displayName, Snes.displayName + "2");

    // The same for a delete.
    other.Open();
    lock.Open();
    lock.Edit();
    lock.FieldByName("DISPLAYNAME").SetAsString("Locked again");
    lock.Post();
    QString error, caption;
    When<QMessageBox>([&](QMessageBox* confirmation) {
        // The inner waiter is registered before Yes is clicked. The outer timer has already
        // stopped, so only the inner one takes the error box that follows.
        When<QMessageBox>([&](QMessageBox* box) {
            error = box->text();
            caption = box->windowTitle();
            box->accept();
        });
        confirmation->button(QMessageBox::Yes)->click();
    });
    m_form->Button3->click();
    EXPECT_TRUE(error.startsWith("Failed do delete emulator: ")) << error.toStdString();
    EXPECT_EQ(caption, "Error");
    // The failed delete leaves the row in the grid.
    EXPECT_EQ(m_form->DBGrid1->model()->rowCount(), 1) << "the row stays";
    other.Close();
}

TEST_F(EmulatorsTest, DeleteWhoseCommitFailsKeepsTheRowThroughClose) {
    // The first commit without Genesis is refused; later ones pass.
    Start({Snes, Genesis}, {"create exception E_REFUSED 'commit refused'", "create sequence G_REFUSED",
                            "create trigger TR_REFUSE_ONCE active on transaction commit as begin "
                            "if (not exists(select 1 from SYSTEMS where DISPLAYNAME = 'Genesis')) then "
                            "if (gen_id(G_REFUSED, 1) = 1) then exception E_REFUSED; end"});
    // The grid starts on Genesis, which deleteCurrent removes.
    ASSERT_EQ(m_form->dtsSystems->FieldByName("DISPLAYNAME").AsString().toStdString(), "Genesis");
    const auto deleteCurrent = [&] {
        // Error texts raised after the confirmation; empty when the delete went through.
        QStringList errors;
        When<QMessageBox>([&](QMessageBox* confirmation) {
            When<QMessageBox>([&](QMessageBox* box) {
                errors.append(box->text());
                box->accept();
            });
            confirmation->button(QMessageBox::Yes)->click();
        });
        m_form->Button3->click();
        return errors;
    };

    const QStringList errors = deleteCurrent();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Failed do delete emulator: ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("commit refused")) << errors[0].toStdString();
    EXPECT_EQ(m_form->DBGrid1->model()->rowCount(), 2) << "the row stays in the grid";
    EXPECT_EQ(m_form->dtsSystems->FieldByName("DISPLAYNAME").AsString().toStdString(), "Genesis")
        << "the cursor is back on the row";
    EXPECT_EQ(m_form->dtsSystems->State(), DataSetState::Browse);

    // Esc commits what the transaction holds: the failed delete must not be part of it.
    QTest::keyClick(m_form->DBGrid1, Qt::Key_Escape);
    EXPECT_FALSE(m_form->isVisible());
    m_form.reset();
    // Both rows are still committed, so the refused delete was not carried into Esc's commit.
    EXPECT_EQ(ReadCommitted(m_db).size(), 2);

    // And it can be tried again.
    ShowConfigManager(false);
    m_form->PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(deleteCurrent().isEmpty());
    EXPECT_EQ(ReadCommitted(m_db).size(), 1);
}

TEST_F(EmulatorsTest, IndeterminateWmCloseBoxChecksAndWritesOne) {
    // Both NULL and a value other than 0 or 1 show the partial state.
    for (const std::optional<qint32> stored : {std::optional<qint32>(), std::optional<qint32>(5)}) {
        SCOPED_TRACE(stored ? *stored : -1);
        SystemRow row = Snes;
        row.closeUsingWmClose = stored;
        Start({row});
        InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
            // The partial state shows for both stored values; one click turns it into Checked, and
            // 1 is written.
            EXPECT_EQ(editor->DBCheckBox1->checkState(), Qt::PartiallyChecked);
            QTest::mouseClick(editor->DBCheckBox1, Qt::LeftButton, {}, QPoint(6, editor->DBCheckBox1->height() / 2));
            EXPECT_EQ(editor->DBCheckBox1->checkState(), Qt::Checked);
            editor->Button3->click();
        });
        EXPECT_EQ(ReadCommitted(m_db).value(0).closeUsingWmClose, 1);
    }
}

TEST_F(EmulatorsTest, EditorIsBuiltAsDesigned) {
    Start({Snes});
    InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
        EXPECT_EQ(editor->size(), widgets::FormScale::For(editor->font()).Size(378, 333));
        EXPECT_EQ(editor->GroupBox1->title(), "Emulator Config:");
        EXPECT_EQ(editor->Button3->text(), "&OK");
        EXPECT_EQ(editor->Button4->text(), "&Close");
        EXPECT_TRUE(editor->Button3->isDefault());
        EXPECT_EQ(editor->DBEdit1->MaxCharacters(), 50);
        for (auto* edit : {editor->DBEdit2, editor->DBEdit3, editor->DBEdit4})
            EXPECT_EQ(edit->MaxCharacters(), 255);
        EXPECT_EQ(editor->DBCheckBox1->text().simplified(), "Close emulator using WM_CLOSE (Recommended)");
        for (auto* button : {editor->SpeedButton1, editor->SpeedButton2, editor->SpeedButton3})
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        // "&Known..." sits in free room: it covers none of the designed controls.
        EXPECT_EQ(editor->Button5->text(), "&Known...");
        EXPECT_EQ(editor->Button5->geometry(), widgets::FormScale::For(editor->font()).Rect(297, 30, 75, 23));
        // Only the group box's direct children are checked against Button5's place.
        for (QWidget* other : editor->GroupBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != editor->Button5) {
                EXPECT_FALSE(other->geometry().intersects(editor->Button5->geometry()))
                    << other->objectName().toStdString() << " " << other->metaObject()->className();
            }
        }
        // Tab goes through the editor in this order; the flat buttons take no focus.
        const QList<QWidget*> order = {editor->DBEdit1,  editor->DBEdit2, editor->Button5,     editor->DBEdit3,
                                       editor->DBEdit4,  editor->ListBox1, editor->Button1,    editor->Button2,
                                       editor->DBCheckBox1, editor->Button3, editor->Button4};
        // Focus starts at the first entry, so the loop checks from the second onward.
        editor->DBEdit1->setFocus();
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(editor->focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(editor->focusWidget(), order[i]) << order[i]->objectName().toStdString();
        }
    });
}

// A machine with Mednafen and Stella installed and FCEUX not.
QList<KnownEmulatorMatch> MadeUpKnown() {
    auto entry = [](const char* name, QStringList masks, bool wmClose, const char* package) {
        KnownEmulator e;
        e.name = name;
        e.masks = masks;
        e.closeUsingWmClose = wmClose;
        e.package = package;
        return e;
    };
    // The FCEUX match sets only its entry and leaves the rest empty; the list shows it as not
    // installed.
    KnownEmulatorMatch fceux;
    fceux.entry = entry("NES (FCEUX)", {"*.nes"}, true, "fceux");
    // The fourth value is the command line that the list shows in its second column and that a
    // pick copies into the editor.
    KnownEmulatorMatch mednafen{entry("NES (Mednafen)", {"*.nes", "*.unf"}, true, "mednafen"), "/usr/games/mednafen",
                                {}, "/usr/games/mednafen -force_module nes"};
    KnownEmulatorMatch stella{entry("Atari 2600 (Stella)", {"*.a26", "*.bin"}, false, "stella"), "/usr/bin/stella", {},
                              "/usr/bin/stella"};
    return {fceux, mednafen, stella};
}

QStringList Column(QTreeWidget* list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

TEST_F(EmulatorsTest, KnownFillsCommandLineMasksAndCloseWayAndOnlyAnEmptyName) {
    Start({Snes});
    InEditor(m_form->Button1, [&](TFrmManEmulator* editor) {
        editor->FindKnown = MadeUpKnown;
        bool listed = false;
        When<TFrmKnownEmulators>([&](TFrmKnownEmulators* known) {
            listed = true;
            // The installed ones first, the other greyed with what to install.
            EXPECT_EQ(Column(known->List, 0),
                      QStringList({"NES (Mednafen)", "Atari 2600 (Stella)", "NES (FCEUX)"}));
            EXPECT_EQ(known->List->topLevelItem(0)->text(1), "/usr/games/mednafen -force_module nes");
            QTreeWidgetItem* missing = known->List->topLevelItem(2);
            // The missing entry cannot be picked; its second column says what to install instead.
            EXPECT_FALSE(missing->flags() & Qt::ItemIsEnabled);
            EXPECT_TRUE(missing->text(1).contains("apt install fceux")) << missing->text(1).toStdString();
            EXPECT_EQ(known->List->currentItem(), known->List->topLevelItem(0));
            QTest::keyClick(known->List, Qt::Key_Down);
            QTest::keyClick(known->List, Qt::Key_Down);
            // The second Down stops on Stella because the disabled FCEUX row below it is skipped.
            EXPECT_EQ(known->List->currentItem(), known->List->topLevelItem(1)) << "the missing one is skipped";
            // Return accepts the current entry.
            QTest::keyClick(known->List, Qt::Key_Return);
        });
        editor->Button5->click();
        ASSERT_TRUE(listed);
        // The name was empty, so the pick fills it.
        EXPECT_EQ(editor->DBEdit1->text(), "Atari 2600 (Stella)");
        EXPECT_EQ(editor->DBEdit2->text(), "/usr/bin/stella");
        EXPECT_EQ(Entries(editor), QStringList({"*.a26", "*.bin"}));
        // Stella's entry has closeUsingWmClose false, so the box is unchecked and 0 is stored.
        EXPECT_EQ(editor->DBCheckBox1->checkState(), Qt::Unchecked);
        Type(editor->DBEdit3, "/srv/roms/atari2600");
        Type(editor->DBEdit4, "/srv/roms/atari2600");
        editor->Button3->click();
    });
    const StoredRow added = ReadCommitted(m_db).value(1);
    EXPECT_EQ(added.displayName, "Atari 2600 (Stella)");
    EXPECT_EQ(added.commandLine, "/usr/bin/stella");
    EXPECT_EQ(added.romExtensions, "*.a26\r;*.bin\r;");
    EXPECT_EQ(added.closeUsingWmClose, 0);

    // A named row keeps its name; a list left by Cancel changes nothing.
    m_form->dtsSystems->First();
    InEditor(m_form->Button2, [&](TFrmManEmulator* editor) {
        ASSERT_EQ(editor->DBEdit1->text(), Snes.displayName);
        editor->FindKnown = MadeUpKnown;
        // Rejecting the list leaves the command line and the extension list as they were.
        When<TFrmKnownEmulators>([](TFrmKnownEmulators* known) { known->reject(); });
        editor->Button5->click();
        EXPECT_EQ(editor->DBEdit2->text(), Snes.commandLine);
        EXPECT_EQ(Entries(editor), QStringList({"*.smc", "*.sfc"}));

        // Unchecked first, to show that the pick below sets the box from the entry.
        editor->DBCheckBox1->setCheckState(Qt::Unchecked);
        // The list's first button accepts the current entry, which is Mednafen, the first
        // installed one.
        When<TFrmKnownEmulators>([](TFrmKnownEmulators* known) { known->Buttons->buttons().value(0)->click(); });
        editor->Button5->click();
        // A name already present is kept; the command line, extensions and close flag are
        // replaced.
        EXPECT_EQ(editor->DBEdit1->text(), Snes.displayName);
        EXPECT_EQ(editor->DBEdit2->text(), "/usr/games/mednafen -force_module nes");
        EXPECT_EQ(Entries(editor), QStringList({"*.nes", "*.unf"}));
        EXPECT_EQ(editor->DBCheckBox1->checkState(), Qt::Checked);
        // Close discards the pick, so the stored command line is unchanged.
        editor->Button4->click();
    });
    EXPECT_EQ(ReadCommitted(m_db).value(0).commandLine, Snes.commandLine);
}

} // namespace

int main(int argc, char** argv) {
    // An explicitly set QT_QPA_PLATFORM is kept; otherwise the offscreen platform lets these tests
    // run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EnsureRuntimeDir();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
