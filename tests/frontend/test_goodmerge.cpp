/*
 * Drives the front end on an X server in memory through its archive picker, TFrmGoodMerge. Each
 * test packs files from m_src into an archive in the roms folder with the 7z tool, starts the
 * front end with one system, and selects the archive in the games list; Return then opens the
 * picker. Launch presses Return on one picker entry and reads the test emulator's log for its pid,
 * working folder and arguments. The tests cover list order, look and focus, one emulator at a
 * time, where members are written below Temp, unreadable archives, failed extractions, an unusable
 * library, and the progress shown while extracting. Every emulator pid goes into m_emulators so
 * that TearDown can kill each process group.
 */
#include "tests/support/FrontEndFixture.h"

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/ExtractionProgress.h"
#include "frontend/uFrmGoodMerge.h"
#include "frontend/uFrmMain.h"
#include "platform/FileNames.h"
#include "platform/FolderTree.h"
#include "platform/SevenZip.h"
#include "tests/support/ArchiveFiles.h"
#include "tests/support/ErrorOutput.h"
#include "tests/support/TestEmuLog.h"
#include "tests/support/TestMain.h"
#include "widgets/Application.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace ludora;
using namespace ludora::test;

namespace {

// Both paths are fixed at build time: the test emulator, which writes a log of how it was started,
// and a library lacking the entry point the front end needs.
const QString TestEmu = QStringLiteral(LUDORA_TESTEMU_PATH);
const QString FakeNoEntryPoint = QStringLiteral(LUDORA_FAKE7Z_NOENTRY);
const QString DebianLibrary = QStringLiteral("/usr/lib/p7zip/7z.so");

QStringList Items(widgets::ListBox* list) {
    return list->Items();
}

// /proc/self/maps lists each file mapped into this process, so this tells whether the system 7z
// library is loaded right now; a maps file that cannot be opened counts as not loaded.
bool LibraryMapped() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(DebianLibrary));
}

// Names of the files below folder (ending in "/"), by bytes.
QList<QByteArray> FilesBelow(const QByteArray& folder, const QByteArray& prefix = {}) {
    QList<QByteArray> out;
    // prefix is the path relative to folder, so names come out as, for example, "x/deeper/z.smc".
    // A folder that cannot be opened, a missing one included, adds nothing.
    DIR* dir = ::opendir((folder + prefix).constData());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name = prefix + entry->d_name;
        if (qstrcmp(entry->d_name, ".") == 0 || qstrcmp(entry->d_name, "..") == 0)
            continue;
        // Folders are descended into but not listed themselves, so an extracted empty folder
        // leaves no name; the extraction test leaves folder entries out of its expected list for
        // this reason.
        if (entry->d_type == DT_DIR)
            out += FilesBelow(folder, name + "/");
        else
            out.append(name);
    }
    ::closedir(dir);
    return out;
}

// Colours are stored with red in the low byte. 0x00402010 is read as red 0x10, green 0x20 and blue
// 0x40, the background checked in the first test; 0x000000FF is pure red and 0x0000FF00 pure
// green.
const ConfigRow Colours = [] {
    ConfigRow row;
    row.titleFontColor = 0x000000FF;
    row.listFontColor = 0x0000FF00;
    row.bgColor = 0x00402010;
    return row;
}();

class GoodMergeTest : public FrontEndFixture {
protected:
    // m_src holds the files packed into archives, and m_workDir is the emulator's configured
    // working folder; both lie under the fixture's temporary m_work.
    void SetUp() override {
        FrontEndFixture::SetUp();
        // After a fatal failure in the base setup, the folders are not made, and gtest skips the
        // test body.
        if (HasFatalFailure())
            return;
        m_src = m_work.path() + "/src/";
        m_workDir = m_work.path() + "/work/";
        for (const QString& dir : {m_src, m_workDir})
            QDir().mkpath(dir);
    }
    void TearDown() override {
        // Every emulator started, not only the last one the log tells of.
        for (pid_t pid : m_emulators)
            kill(-pid, SIGKILL);
        FrontEndFixture::TearDown();
    }

    // Packs files (name -> content, "dir/" for a folder) from the source
    // folder into roms/archive, then renames members (old -> new).
    void MakeArchive(const QString& archive, const QList<QPair<QByteArray, QByteArray>>& files,
                     const QList<QPair<QString, QString>>& renames = {}, const QStringList& switches = {}) {
        // A folder of its own per archive; "*" lets the tool itself pick up
        // names that are not UTF-8.
        const QString folder = m_src + archive + "/";
        for (const auto& [name, content] : files) {
            const QByteArray path = QFile::encodeName(folder) + name;
            // The folder part is decoded from raw bytes, so a member whose name is not UTF-8 still
            // lands in the right folder. A name ending in "/" makes only its folder, not a file.
            QDir().mkpath(platform::DecodeFileName(path.left(path.lastIndexOf('/'))));
            if (!name.endsWith('/'))
                WriteBytes(path, content);
        }
        // "-y" answers yes to every prompt and "-bd" turns off the progress indicator. The extra
        // switches go before the file list, so "-pSecret" or "-ms=on" apply to this packing.
        ASSERT_TRUE(
            SevenZipTool(folder, QStringList{"a", "-bd", "-y", m_roms + archive} + switches + QStringList{"*"}));
        // Renaming inside the archive stores names that no file on disk could have, such as
        // "../../climb.smc" or "/root.smc".
        for (const auto& [from, to] : renames)
            ASSERT_TRUE(SevenZipTool(folder, {"rn", "-bd", m_roms + archive, from, to}));
    }

    void StartFrontEnd() {
        // The single system runs the quoted test emulator with "-f". Launch therefore expects
        // exactly two arguments: "-f" and the path of the member.
        MakeDatabase(m_exe + "data.fdb", Colours, {{"Emu", "*.smc", "\"" + TestEmu + "\" -f", m_workDir, m_roms, 1}});
        ASSERT_NO_FATAL_FAILURE(ShowFrontEnd());
        // The program takes the keyboard itself, as on a cabinet.
        ASSERT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 5000));
    }

    // Steps into the games list and onto the entry as a user does.
    void SelectGame(const QString& name) {
        // Return on the systems list moves into that system's games list.
        QTest::keyClick(m_form->lkplstbxSystems, Qt::Key_Return);
        const int row = m_form->lstbxRoms->FindRow(name);
        ASSERT_GE(row, 0) << name.toStdString();
        m_form->lstbxRoms->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    }

    // Selects the entry, then the picker as WithPicker(body) runs it.
    bool WithPicker(const QString& name, const std::function<void(TFrmGoodMerge&)>& body) {
        SelectGame(name);
        // The base WithPicker returns false when no picker was shown; the test of a running
        // emulator relies on that.
        return FrontEndFixture::WithPicker(body);
    }

    // Enter on the picker's entry; the path the emulator was given.
    std::optional<QByteArray> Launch(TFrmGoodMerge& picker, const QString& entry) {
        // The old log is removed so that only a record of this launch can be read.
        QFile::remove(m_log);
        // An entry must appear exactly once, or FindRow could select another member of the same
        // name.
        EXPECT_EQ(picker.lstbxRoms->Items().count(entry), 1) << entry.toStdString();
        const int row = picker.lstbxRoms->FindRow(entry);
        if (row < 0)
            return std::nullopt;
        picker.lstbxRoms->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(picker.lstbxRoms, Qt::Key_Return);
        auto log = ReadTestEmuLog(m_log, 10000);
        EXPECT_TRUE(log) << "no emulator for " << entry.toStdString();
        if (!log)
            return std::nullopt;
        // The pid is recorded before the later checks, so TearDown kills this emulator even if one
        // of them fails.
        m_emulators.append(log->pid);
        EXPECT_EQ(log->cwd + "/", QFile::encodeName(m_workDir));
        EXPECT_EQ(log->args.size(), 2);
        // Arguments of any other shape give no path, and the caller's check fails.
        if (log->args.size() != 2 || log->args[0] != "-f")
            return std::nullopt;
        return log->args[1];
    }

    // Members are extracted below the Temp folder in the program's folder; the value is in bytes
    // to compare with the logged arguments.
    QByteArray Temp() const { return QFile::encodeName(m_exe) + "Temp/"; }

    QString m_src, m_workDir;
    QList<pid_t> m_emulators;
};

TEST_F(GoodMergeTest, PickerListsInArchiveOrderLaunchesAndStaysOpenUntilEsc) {
    MakeFiles(m_roms, {"a first.smc", "zz last.smc"});
    // Renaming a.smc to z.smc keeps it first in the archive, so the picker's archive order differs
    // from sorted order.
    MakeArchive("Set (E).7z", {{"a.smc", "A"}, {"b.smc", "B"}, {"c.smc", "C"}}, {{"a.smc", "z.smc"}});
    StartFrontEnd();
    // The library is not loaded before a picker opens, is loaded while it is shown, and must be
    // released once it closes.
    ASSERT_FALSE(LibraryMapped());

    QPointer<TFrmGoodMerge> seen;
    const bool shown = WithPicker("Set (E).7z", [&](TFrmGoodMerge& picker) {
        seen = &picker;
        EXPECT_EQ(Items(picker.lstbxRoms), (QStringList{"z.smc", "b.smc", "c.smc"})) << "archive order, not sorted";
        EXPECT_EQ(picker.lstbxRoms->currentRow(), 0);
        EXPECT_EQ(picker.lstbxRoms->SelectedTexts().size(), 1);
        EXPECT_TRUE(picker.isModal());
        EXPECT_EQ(picker.windowTitle(), "Select ROM");
        EXPECT_EQ(picker.GroupBox1->title(), "Select ROM from 7z file:");
        EXPECT_TRUE(picker.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(picker.size(), QSize(624, 331));
        // The picker is centred on the primary screen.
        EXPECT_EQ(picker.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
        EXPECT_TRUE(LibraryMapped());
        // Configured colours replace the designed ones.
        const QRect area = picker.geometry();
        EXPECT_TRUE(RegionHasColour(area, QColor(0x10, 0x20, 0x40))) << "background";
        EXPECT_TRUE(RegionHasColour(area, QColor(0xFF, 0, 0))) << "caption";
        EXPECT_TRUE(RegionHasColour(area, QColor(0, 0xFF, 0))) << "list text";
        // None of the designed grey may remain once the configured colours apply.
        EXPECT_FALSE(RegionHasColour(area, QColor(0x80, 0x80, 0x80))) << "designed grey";

        // Down and Enter start the emulator with the second member.
        QFile::remove(m_log);
        QTest::keyClick(picker.lstbxRoms, Qt::Key_Down);
        QTest::keyClick(picker.lstbxRoms, Qt::Key_Return);
        auto log = ReadTestEmuLog(m_log, 10000);
        ASSERT_TRUE(log);
        m_emulators.append(log->pid);
        // The member is written straight below Temp under its archive name and handed to the
        // emulator by that path.
        EXPECT_EQ(log->args, (QList<QByteArray>{"-f", Temp() + "b.smc"}));
        EXPECT_EQ(ReadBytes(Temp() + "b.smc"), "B");
        EXPECT_TRUE(EmulatorRunning);
        EXPECT_EQ(EmulatorProcess.ProcessId(), log->pid);

        // Still open, with the focus, for another try.
        EXPECT_TRUE(picker.isVisible());
        // After a launch the picker stays the modal widget, so a second member can be tried
        // without reopening it.
        EXPECT_EQ(QApplication::activeModalWidget(), &picker);
        EXPECT_TRUE(WaitFor([&] { return picker.isActiveWindow(); }, 2000));
        EXPECT_EQ(picker.lstbxRoms->currentRow(), 1);
        QTest::keyClick(picker.lstbxRoms, Qt::Key_Escape);
        EXPECT_FALSE(picker.isVisible());
    });
    ASSERT_TRUE(shown);
    // The QPointer becomes null only if the picker object was deleted, not just hidden.
    EXPECT_TRUE(seen.isNull()) << "freed when closed";
    EXPECT_FALSE(LibraryMapped()) << "library released with the picker";

    // Back in the games list as before, on the archive's entry.
    EXPECT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 2000));
    EXPECT_TRUE(m_form->lstbxRoms->hasFocus());
    ASSERT_EQ(m_form->lstbxRoms->SelectedTexts().size(), 1);
    EXPECT_EQ(m_form->lstbxRoms->SelectedTexts()[0], "Set (E).7z");
    QTest::keyClick(m_form->lstbxRoms, Qt::Key_Down);
    EXPECT_EQ(m_form->lstbxRoms->SelectedTexts()[0], "zz last.smc");
}

// While an emulator runs, an open picker starts no other (nothing is
// extracted either), and a set opens no picker.
TEST_F(GoodMergeTest, NoSecondEmulatorFromThePickerWhileOneRuns) {
    MakeArchive("Set.7z", {{"a.smc", "A"}, {"b.smc", "B"}});
    StartFrontEnd();
    ASSERT_TRUE(WithPicker("Set.7z", [&](TFrmGoodMerge& picker) {
        ASSERT_TRUE(Launch(picker, "a.smc"));
        const pid_t first = EmulatorProcess.ProcessId();
        picker.lstbxRoms->setCurrentRow(picker.lstbxRoms->FindRow("b.smc"), QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(picker.lstbxRoms, Qt::Key_Return);
        EXPECT_EQ(EmulatorProcess.ProcessId(), first) << "another emulator started";
        // b.smc must not have been extracted while the first emulator runs.
        EXPECT_EQ(ReadBytes(Temp() + "b.smc"), "<missing>") << "extracted while one runs";
    }));
    ASSERT_TRUE(EmulatorRunning);
    // While an emulator runs, selecting a set opens no picker, so the base WithPicker returns
    // false.
    EXPECT_FALSE(FrontEndFixture::WithPicker([](TFrmGoodMerge&) {})) << "a picker opened while one runs";
}

// Each member is launched in turn. Names with folders, bytes that are not UTF-8, ".." parts or a
// leading "/" are all written below Temp under the name the picker shows, and never outside it.
TEST_F(GoodMergeTest, EmulatorGetsThePathOfTheFileWritten) {
    const QByteArray badBytes = "bad\xff name.smc";
    MakeArchive("Mixed.7z",
                {{"top.smc", "top"},
                 {"x/y.smc", "nested"},
                 {"x/deeper/z.smc", "deeper"},
                 {"folder/", ""},
                 {"Pokémon ☆ (J).smc", "utf-8"},
                 {badBytes, "bytes"},
                 {"climb.smc", "climb"},
                 {"root.smc", "root"}},
                {{"climb.smc", "../../climb.smc"}, {"root.smc", "/root.smc"}}, {"-ms=on", "-m0=lzma2"});
    // "-ms=on" packs a solid archive, so members share compressed blocks and cannot be read alone.
    StartFrontEnd();
    struct Case {
        QString entry;
        QByteArray written; // below Temp
        QByteArray content; // empty for a folder
    };
    // climb.smc and root.smc were stored as "../../climb.smc" and "/root.smc", yet the picker
    // shows them and writes them without those parts.
    const QList<Case> cases = {
        {"x/y.smc", "x/y.smc", "nested"},
        {"x/deeper/z.smc", "x/deeper/z.smc", "deeper"},
        {"folder/", "folder/", ""},
        {"Pokémon ☆ (J).smc", "Pokémon ☆ (J).smc", "utf-8"},
        {platform::DecodeFileName(badBytes), badBytes, "bytes"},
        {"climb.smc", "climb.smc", "climb"},
        {"root.smc", "root.smc", "root"},
        {"top.smc", "top.smc", "top"},
    };
    ASSERT_TRUE(WithPicker("Mixed.7z", [&](TFrmGoodMerge& picker) {
        // An old copy of the last one is replaced.
        QDir().mkpath(QFile::decodeName(Temp()));
        // top.smc comes last, so an old copy made before any launch must be overwritten with
        // "top".
        WriteBytes(Temp() + "top.smc", "old top");
        QList<QByteArray> launched;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.written.toStdString());
            const auto path = Launch(picker, c.entry);
            ASSERT_TRUE(path);
            EXPECT_EQ(*path, Temp() + c.written);
            if (c.written.endsWith('/'))
                EXPECT_TRUE(QFileInfo(QFile::decodeName(*path)).isDir());
            else
                EXPECT_EQ(ReadBytes(*path), c.content);
            launched.append(c.written);
            // The next starts only once this one is gone, as the front end sees it.
            kill(-m_emulators.last(), SIGKILL);
            ASSERT_TRUE(ProcessGone(m_emulators.last(), 5000));
            ASSERT_TRUE(WaitFor([] { return !EmulatorProcess.GroupAlive(); }, 5000));
        }
        // Each launch wrote its own member only; earlier ones stayed.
        QList<QByteArray> files = FilesBelow(Temp());
        std::sort(files.begin(), files.end());
        QList<QByteArray> expected;
        for (const Case& c : cases)
            if (!c.written.endsWith('/'))
                expected.append(c.written);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected);
    }));
    // None of the places reached by ".." parts or a rooted name holds a file.
    EXPECT_FALSE(QFile::exists(m_exe + "climb.smc"));
    EXPECT_FALSE(QFile::exists(m_work.path() + "/climb.smc"));
    EXPECT_FALSE(QFile::exists("/root.smc"));
}

// An archive that cannot be read still opens a picker, but with no entries. Return and
// double-click in it do nothing, and Esc goes back to the games list.
TEST_F(GoodMergeTest, ArchiveThatCannotBeReadShowsAnEmptyPicker) {
    MakeArchive("good.7z", {{"a.smc", QByteArray(5000, 'a')}, {"b.smc", QByteArray(5000, 'b')}});
    QFile good(m_roms + "good.7z");
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    struct Case {
        const char* what;
        QString name;
        QByteArray content;
    };
    const QList<Case> cases = {
        {"not an archive", "set.part1.7z", "plain text, not an archive\n"},
        {"truncated", "Set.7Z", bytes.left(bytes.size() * 2 / 3)},
        {"empty", "empty.7z", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(QFile::encodeName(m_roms + c.name), c.content);
        MakeFiles(m_roms, {"a.smc"});
        QTemporaryDir exe;
        // Each case gets a fresh program folder, and the form is closed and reset at its end, so
        // each start reads its archive from scratch.
        m_exe = exe.path() + "/";
        StartFrontEnd();
        MessageCatcher catcher;
        QFile::remove(m_log);
        EXPECT_TRUE(WithPicker(c.name, [&](TFrmGoodMerge& picker) {
            EXPECT_EQ(picker.lstbxRoms->count(), 0);
            QTest::keyClick(picker.lstbxRoms, Qt::Key_Return);
            picker.lstbxRomsDblClick();
            EXPECT_TRUE(picker.isVisible());
            QTest::keyClick(picker.lstbxRoms, Qt::Key_Escape);
            EXPECT_FALSE(picker.isVisible());
        }));
        // A start is made before the key press returns: no process, no record.
        EXPECT_EQ(EmulatorProcess.ProcessId(), 0) << "nothing started";
        EXPECT_FALSE(QFile::exists(m_log));
        EXPECT_FALSE(EmulatorRunning);
        // An unreadable archive raises no message box.
        EXPECT_TRUE(catcher.messages.isEmpty());
        EXPECT_TRUE(WaitFor([&] { return m_form->lstbxRoms->hasFocus(); }, 2000));
        ASSERT_EQ(m_form->lstbxRoms->SelectedTexts().size(), 1);
        EXPECT_EQ(m_form->lstbxRoms->SelectedTexts()[0], c.name);
        m_form->close();
        m_form.reset();
        QFile::remove(m_roms + c.name);
    }
}

// An extraction that fails shows nothing, and no emulator is handed a file
// that is not there; the log says why, as for any start not made.
TEST_F(GoodMergeTest, FailedExtractionStartsNothingAndSaysNothing) {
    // 300 characters plus ".smc" exceed the 255-byte name limit of common Linux file systems, so
    // writing that member fails.
    const QString longName = QString(300, 'n') + ".smc";
    // The member is encrypted with a password the picker never asks for, so extraction fails.
    MakeArchive("locked.7z", {{"a.smc", "secret"}}, {}, {"-pSecret"});
    MakeArchive("long.7z", {{"b.smc", "long"}}, {{"b.smc", longName}});
    MakeArchive("plain.7z", {{"c.smc", "plain"}});
    const QString elsewhere = m_work.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    StartFrontEnd();
    struct Case {
        const char* what;
        QString archive;
        QString entry;
        std::function<void()> before;
        QString reason;
    };
    // The log line prints Temp without its trailing "/".
    const QString temp = QFile::decodeName(Temp().chopped(1));
    const QList<Case> cases = {
        {"encrypted member, no password asked", "locked.7z", "a.smc", [] {},
         "it could not be extracted from \"" + m_roms + "locked.7z\""},
        {"name longer than a file name may be", "long.7z", longName, [] {},
         "it could not be extracted from \"" + m_roms + "long.7z\""},
        {"Temp replaced by a link while the picker is open", "plain.7z", "c.smc",
         [&] {
             // Temp is replaced by a symbolic link to elsewhere after the picker has opened, just
             // before Return.
             platform::RemoveFolderTree(temp);
             ASSERT_TRUE(QFile::link(elsewhere, temp));
         },
         temp + " is a link, not a folder of its own: nothing is written or run through it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageCatcher catcher;
        ErrorOutput errors;
        ASSERT_TRUE(WithPicker(c.archive, [&](TFrmGoodMerge& picker) {
            EXPECT_EQ(Items(picker.lstbxRoms), QStringList{c.entry});
            c.before();
            QFile::remove(m_log);
            picker.lstbxRoms->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            QTest::keyClick(picker.lstbxRoms, Qt::Key_Return);
            EXPECT_EQ(EmulatorProcess.ProcessId(), 0) << "an emulator was started";
            EXPECT_FALSE(QFile::exists(m_log));
            EXPECT_FALSE(EmulatorRunning);
            EXPECT_TRUE(picker.isVisible()) << "the picker stays for another try";
            // Besides the main form and the picker, no top-level window may be visible, so no
            // message box or other dialog appeared.
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_FALSE(w->isVisible() && w != m_form.get() && w != &picker)
                    << "no other window: " << w->metaObject()->className();
        }));
        EXPECT_TRUE(catcher.messages.isEmpty());
        // The reason goes to the error output in one line with the emulator, its arguments and its
        // working folder. For long.7z the second argument is temp, "/" and the 304-character name.
        const QString line = QString("Ludora: could not start \"%1\" -f \"%2\" in \"%3\": %4\n")
                                 .arg(TestEmu, temp + "/" + c.entry, m_workDir, c.reason);
        EXPECT_TRUE(errors.Text().contains(line)) << errors.Text().toStdString();
        // Nothing may have been written through the link or left below Temp.
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "nothing written through the link";
        EXPECT_TRUE(FilesBelow(Temp()).isEmpty());
    }
}

TEST_F(GoodMergeTest, MissingLibraryShowsTheErrorAndTheFrontEndGoesOn) {
    MakeFiles(m_roms, {"a.smc", "b.smc"});
    MakeArchive("set.7z", {{"a.smc", "A"}});
    // What lies beside the program is the library, even when it is unusable.
    ASSERT_TRUE(QFile::copy(FakeNoEntryPoint, m_exe + "7z.so"));
    StartFrontEnd();
    MessageCatcher catcher;
    SelectGame("set.7z");
    QTest::keyClick(m_form->lstbxRoms, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return !catcher.messages.isEmpty(); }, 5000));
    ASSERT_EQ(catcher.messages.size(), 1);
    // The text is compared exactly, "\r\n" included.
    EXPECT_EQ(catcher.messages[0].text,
              "Could not load CreateObject function from 7za.dll\r\nPerhaps 7za.dll not found.");
    EXPECT_EQ(catcher.messages[0].caption, "Ludora");
    EXPECT_EQ(catcher.messages[0].icon, static_cast<int>(QMessageBox::Critical));
    EXPECT_TRUE(m_form->findChildren<TFrmGoodMerge*>().isEmpty()) << "no picker";
    EXPECT_FALSE(EmulatorRunning);

    // The games list goes on as before.
    EXPECT_TRUE(WaitFor([&] { return m_form->lstbxRoms->hasFocus(); }, 2000));
    ASSERT_EQ(m_form->lstbxRoms->SelectedTexts().size(), 1);
    EXPECT_EQ(m_form->lstbxRoms->SelectedTexts()[0], "set.7z");

    // The handler itself shows it: nothing unwinds through the toolkit's frames.
    catcher.messages.clear();
    // Calling the handler directly must show the message itself and throw nothing out of it.
    EXPECT_NO_THROW(m_form->lstbxRomsDblClick());
    EXPECT_EQ(catcher.messages.size(), 1);
    // The games list still takes keys after the error: Up from set.7z reaches b.smc.
    QTest::keyClick(m_form->lstbxRoms, Qt::Key_Up);
    EXPECT_EQ(m_form->lstbxRoms->SelectedTexts()[0], "b.smc");
}

// A long extraction shows its member and how far it has got, painted while
// the extraction holds the window; a short one shows nothing. How long "long"
// is depends on the machine, so the big member is shown from its first write
// and painted at every one; the small one keeps the default delay.
TEST_F(GoodMergeTest, LongExtractionShowsItsProgressShortOneNothing) {
    QProcess pack;
    pack.setStandardInputFile(QProcess::nullDevice());
    // Set.7z gets a 32 MiB member named big.smc, packed from standard input at the fastest level,
    // and then a one-byte small.smc from m_src. "$0" and "$1" are the two arguments after the
    // script.
    pack.start("bash", {"-c",
                        "head -c 33554432 /dev/zero | 7z a -bso0 -bsp0 -mx=1 -sibig.smc \"$0\" && "
                        "cd \"$1\" && printf x > small.smc && 7z a -bso0 -bsp0 \"$0\" small.smc",
                        m_roms + "Set.7z", m_src});
    // Packing may take up to two minutes on a slow machine.
    ASSERT_TRUE(pack.waitForFinished(120000));
    ASSERT_EQ(pack.exitCode(), 0);
    StartFrontEnd();
    struct Case {
        const char* member;
        bool showsProgress;
    };
    for (const Case c : {Case{"big.smc", true}, Case{"small.smc", false}}) {
        SCOPED_TRACE(c.member);
        QFile::remove(m_log);
        QList<int> painted; // the percentage at each paint, in order
        QString member;
        ASSERT_TRUE(WithPicker("Set.7z", [&](TFrmGoodMerge& picker) {
            auto* progress = picker.findChild<ExtractionProgress*>();
            ASSERT_NE(progress, nullptr);
            if (c.showsProgress)
                progress->SetTimings(0, 0);
            // The filter records the percentage and member at each paint of the progress widget
            // and lets every event through. Return extracts before it returns, so every recorded
            // paint happened during that extraction.
            struct Recorder : QObject {
                ExtractionProgress* progress;
                QList<int>* painted;
                QString* member;
                bool eventFilter(QObject*, QEvent* event) override {
                    if (event->type() == QEvent::Paint) {
                        painted->append(progress->Percent());
                        *member = progress->Member();
                    }
                    return false;
                }
            } recorder;
            recorder.progress = progress;
            recorder.painted = &painted;
            recorder.member = &member;
            progress->installEventFilter(&recorder);
            const int row = picker.lstbxRoms->FindRow(c.member);
            ASSERT_GE(row, 0);
            picker.lstbxRoms->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            QTest::keyClick(picker.lstbxRoms, Qt::Key_Return);
            // The filter is removed before the recorder on the stack goes out of scope.
            progress->removeEventFilter(&recorder);
            EXPECT_FALSE(progress->isVisible()) << "gone once the emulator starts";
            auto log = ReadTestEmuLog(m_log, 10000);
            ASSERT_TRUE(log);
            m_emulators.append(log->pid);
            EXPECT_EQ(log->args.last(), QFile::encodeName(m_exe + "Temp/" + c.member));
        }));
        if (c.showsProgress) {
            QList<int> states = painted;
            // std::unique removes adjacent repeats. Paints at 0, 0, 40, 40 and 100 give the states
            // 0, 40 and 100, which is enough to pass.
            states.erase(std::unique(states.begin(), states.end()), states.end());
            EXPECT_GE(states.size(), 3) << "painted states: " << painted.size();
            EXPECT_TRUE(std::is_sorted(painted.begin(), painted.end()));
            EXPECT_EQ(member, c.member);
        } else {
            EXPECT_TRUE(painted.isEmpty()) << "a short extraction flashed its progress";
        }
        // One emulator at a time: the next set opens once this one is closed.
        m_form->CloseEmulator();
    }
}

} // namespace

int main(int argc, char** argv) {
    // Runs on a 1280×1024 virtual screen with the xcb platform; the title "Ludora" is the caption
    // the message test expects.
    return RunTestsOnXvfb(argc, argv, 1280, 1024, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        widgets::Application app(argc, argv);
        app.SetTitle("Ludora");
        return RUN_ALL_TESTS();
    });
}
