// ludora-dbtool detect on real database files through the embedded engine,
// over a made-up machine (root, PATH and HOME of the tool's own) and over
// this one.

#include "shared/ConfigStore.h"
#include "shared/KnownEmulators.h"
#include "tests/support/ConfigDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ludora;
using namespace ludora::test;

namespace {

// Runs ludora-dbtool's detect command as a child process on a database file in a temporary folder,
// then checks the SYSTEMS rows it commits and the table it prints. Each DetectTest gets its own
// folder holding data.fdb, a roms root and a "machine" tree. Program plants fake executables in
// that tree, and MadeUp points LUDORA_EMULATOR_ROOT, PATH and HOME into it, so only planted
// programs are found. Detect returns the exit code and merged output, and Rows reads the committed
// rows back in ID order. The last test runs on the real machine and compares against
// FindKnownEmulators called in-process.
const QString DbTool = QStringLiteral(LUDORA_DBTOOL);

// gtest failure messages stream std::string, so QString output is converted before it is streamed.
std::string Str(const QString& s) {
    return s.toStdString();
}

class DetectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // m_db and m_roms are only paths at this point; neither exists until a test or the tool
        // creates it, and the nothing-found test checks that the roms root is never made.
        m_db = m_dir.filePath("data.fdb");
        m_roms = m_dir.filePath("roms");
    }
    // A program of the made-up machine; never run.
    void Program(const QString& path) {
        // The path is taken as absolute inside the machine tree, so "/usr/bin/stella" becomes
        // "<temp>/machine/usr/bin/stella"; parent folders are made first because QFile does not
        // create them.
        const QString full = Root() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 99\n");
        file.close();
        // Permissions are set after close and give the owner read, write and execute only, so the
        // script counts as an executable program.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString Root() const { return m_dir.filePath("machine"); }
    QProcessEnvironment MadeUp() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LUDORA_EMULATOR_ROOT", Root());
        // PATH is replaced whole, so none of the host's own programs are on it.
        env.insert("PATH", Root() + "/usr/bin");
        env.insert("HOME", Root() + "/home/arcade");
        return env;
    }
    // An empty romRoot means the fixture's m_roms; the failure test passes a different root.
    std::pair<int, QString> Detect(const QProcessEnvironment& env, const QString& romRoot = {}) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(DbTool, {"detect", m_db, romRoot.isEmpty() ? m_roms : romRoot});
        // On timeout this only records a failure; the function still returns whatever the process
        // produced.
        EXPECT_TRUE(tool.waitForFinished(60000));
        // A crash yields -1 because exitCode means nothing without a normal exit; stdout and
        // stderr arrive merged in one buffer.
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(tool.readAll())};
    }
    QList<QStringList> Rows() const {
        // ORDER BY ID lists rows in insertion order, so rows already present come before the ones
        // detect adds; every cell, including the close flag, comes back as a string.
        return CommittedRows(m_db, "select DISPLAYNAME, ROMEXTENSIONS, COMMANDLINE, WORKINGDIR, ROMFOLDER, "
                                   "CLOSE_USING_WM_CLOSE from SYSTEMS order by ID");
    }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_roms;
};

// The output line of one entry: its cells, in order, on one line.
bool HasLine(const QString& output, const QStringList& cells) {
    // A line matches when each cell occurs after the end of the one before it. For example, {"NES
    // (FCEUX)", "added"} matches "NES (FCEUX)  …  added" but not "added … NES (FCEUX)". An empty
    // cell list matches the first line.
    for (const QString& line : output.split(u'\n')) {
        qsizetype at = 0;
        bool all = true;
        for (const QString& cell : cells) {
            at = line.indexOf(cell, at);
            if (at < 0) {
                all = false;
                break;
            }
            // Searching resumes after the matched text, so two cells can never match overlapping
            // characters.
            at += cell.size();
        }
        if (all)
            return true;
    }
    return false;
}

TEST_F(DetectTest, AddsARowPerEmulatorFoundWithItsFolderAndNoneTwice) {
    Program("/usr/games/fceux");
    Program("/usr/bin/stella");
    Program("/usr/bin/retroarch");
    Program("/home/arcade/.config/retroarch/cores/gambatte_libretro.so");
    Program("/usr/bin/hatari");
    // The owner's own row for stella, made before: it stays the only one.
    const QString stella = Root() + "/usr/bin/stella";
    // The pre-existing row uses stella's full path as its command line and the owner's own
    // folders, with the close flag set to 0.
    MakeDatabase(m_db, ConfigRow{}, {{"My 2600", "*.a26\r;", stella, "/mine/", "/mine/roms/", 0}});


    const auto [status, output] = Detect(MadeUp());
    ASSERT_EQ(status, 0) << Str(output);
    const QString nes = m_roms + "/nes/";
    const QString gb = m_roms + "/gb/";
    const QString st = m_roms + "/atarist/";
    const QString core = Root() + "/home/arcade/.config/retroarch/cores/gambatte_libretro.so";
    // The owner's row stays first and unchanged. Stella gets no second row, and RetroArch yields a
    // row only for the Gambatte core planted under HOME. Each new row's working dir and ROM folder
    // is a subfolder of the roms root, with close flag 1.
    const QList<QStringList> expected = {
        {"My 2600", "*.a26\r;", stella, "/mine/", "/mine/roms/", "0"},
        {"NES (FCEUX)", "*.nes\r;*.fds\r;*.unf\r;", Root() + "/usr/games/fceux", nes, nes, "1"},
        {"Atari ST (Hatari)", "*.st\r;*.msa\r;*.stx\r;*.dim\r;", Root() + "/usr/bin/hatari --confirm-quit false", st,
         st, "1"},
        {"Game Boy (RetroArch Gambatte)", "*.gb\r;*.gbc\r;", Root() + "/usr/bin/retroarch -L " + core, gb, gb, "1"},
    };
    EXPECT_EQ(Rows(), expected);
    for (const QString& folder : {nes, gb, st})
        EXPECT_TRUE(QFileInfo(folder).isDir()) << Str(folder);
    // Stella already has a row, so detect makes no atari2600 folder under the roms root.
    EXPECT_FALSE(QFileInfo::exists(m_roms + "/atari2600")) << "no row, no folder";

    EXPECT_TRUE(HasLine(output, {"Display name", "Command line", "ROM folder", "Note"})) << Str(output);
    EXPECT_TRUE(HasLine(output, {"NES (FCEUX)", Root() + "/usr/games/fceux", nes, "added"})) << Str(output);
    // The existing stella row is reported under the catalogue's name, with the owner's ROM folder
    // and the note "already there".
    EXPECT_TRUE(HasLine(output, {"Atari 2600 (Stella)", stella, "/mine/roms/", "already there"})) << Str(output);
    EXPECT_TRUE(HasLine(output, {"Atari ST (Hatari)", "added; firmware needed: a TOS image"})) << Str(output);

    // Again, after the owner installed one more: only that one is added.
    Program("/usr/games/mednafen");
    const auto [again, againOutput] = Detect(MadeUp());
    ASSERT_EQ(again, 0) << Str(againOutput);
    const QList<QStringList> rows = Rows();
    // The second run keeps every earlier row and appends seven, one per Mednafen system.
    ASSERT_EQ(rows.size(), expected.size() + 7) << "one per Mednafen system";
    EXPECT_EQ(rows.mid(0, expected.size()), expected);
    EXPECT_EQ(rows[expected.size()][0], "NES (Mednafen)");
    EXPECT_TRUE(HasLine(againOutput, {"NES (FCEUX)", "already there"})) << Str(againOutput);
    // The Mednafen NES row shares the nes folder with FCEUX, and its command line carries
    // -force_module nes.
    EXPECT_TRUE(HasLine(againOutput, {"NES (Mednafen)", "-force_module nes", nes, "added"})) << Str(againOutput);
}

TEST_F(DetectTest, NothingFoundSaysSoAndChangesNothing) {
    MakeDatabase(m_db, ConfigRow{}, {});
    // The root exists but is empty, so detect finds nothing.
    QDir().mkpath(Root());
    const auto [status, output] = Detect(MadeUp());
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(output.contains("No known emulator")) << Str(output);
    EXPECT_TRUE(Rows().isEmpty());
    // When nothing is found, the roms root is not created either.
    EXPECT_FALSE(QFileInfo::exists(m_roms));
}

TEST_F(DetectTest, FailuresExitWithTheReason) {
    MakeDatabase(m_db, ConfigRow{}, {});
    Program("/usr/games/fceux");
    {
        // A file where the ROM root should be.
        QFile blocker(m_dir.filePath("blocked"));
        // The empty file is closed when this scope ends; a file standing at the roms root path
        // makes folder creation fail.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const auto [noFolder, noFolderOutput] = Detect(MadeUp(), m_dir.filePath("blocked"));
    EXPECT_EQ(noFolder, 1);
    EXPECT_TRUE(noFolderOutput.contains("could not create")) << Str(noFolderOutput);
    // A failed folder creation leaves no rows committed.
    EXPECT_TRUE(Rows().isEmpty());

    m_db = m_dir.filePath("missing.fdb");
    const auto [noDatabase, noDatabaseOutput] = Detect(MadeUp());
    EXPECT_EQ(noDatabase, 1);
    EXPECT_TRUE(noDatabaseOutput.contains("ludora-dbtool: ")) << Str(noDatabaseOutput);
    // detect does not create a database that is missing.
    EXPECT_FALSE(QFileInfo::exists(m_db));

    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    // With no roms root argument the tool exits with code 2, its usage error, before it touches
    // anything.
    tool.start(DbTool, {"detect", m_db});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 2) << "usage";
}

// This machine as it is: the rows are the entries the search finds here,
// and the emulators the test command installs are among them.
TEST_F(DetectTest, OnThisMachineAddsWhatTheSearchFinds) {
    MakeDatabase(m_db, ConfigRow{}, {});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without the root variable, detection searches this machine's real file system.
    env.remove("LUDORA_EMULATOR_ROOT");
    // Root's PATH, without /usr/games; a home without cores or AppImages.
    env.insert("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    // The home folder is never created, so no cores or AppImages are found under it.
    env.insert("HOME", m_dir.filePath("home"));
    const auto [status, output] = Detect(env);
    ASSERT_EQ(status, 0) << Str(output);

    // These are the same search places as the tool's environment, so the in-process search must
    // give the same entries.
    EmulatorSearchPlaces places;
    places.path = env.value("PATH").split(u':');
    places.home = env.value("HOME");
    QStringList expected;
    for (const KnownEmulatorMatch& m : FindKnownEmulators(KnownEmulatorCatalogue(), places)) {
        if (m.Found())
            expected << m.entry.name + " | " + m.commandLine;
    }
    QStringList added;
    for (const QStringList& row : Rows())
        added << row[0] + " | " + row[2];
    // Both order and content must match.
    EXPECT_EQ(added, expected);
    // Each emulator the test command installs must appear exactly once.
    for (const char* name : {"NES (Mednafen)", "DOS (DOSBox)", "Game Boy Advance (mGBA)"})
        EXPECT_TRUE(added.filter(QString(name) + " | ").size() == 1) << name;
}

} // namespace

int main(int argc, char** argv) {
    // The QCoreApplication lives for the whole run and is created before gtest parses its flags.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
