// The known emulators: the catalogue as data, and finding its programs in a
// made-up file system and on this machine, without starting any.

#include "shared/ConfigStore.h"
#include "shared/KnownEmulators.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace ludora;

namespace {

// Converts to std::string so that gtest prints the text itself when a comparison fails.
std::string Str(const QString& s) {
    return s.toStdString();
}

// Returns the first match whose entry has this name, or nullptr when there is none; the pointer
// points into the list and is only valid while that list lives.
const KnownEmulatorMatch* ByName(const QList<KnownEmulatorMatch>& matches, const QString& name) {
    for (const KnownEmulatorMatch& m : matches) {
        if (m.entry.name == name)
            return &m;
    }
    return nullptr;
}

// One entry sets every key the parser knows, and a second entry differs only in using wm_close.
// Together they check how each key is split: by blanks into lists, or kept as raw text.
TEST(KnownEmulatorsFormat, ReadsEveryKeyOfAnEntry) {
    const QList<KnownEmulator> entries = ParseKnownEmulators(QStringLiteral(R"(# comment
[NES (Demo)]
folder = nes
program = demo demo2
flatpak = org.example.Demo
snap = demo
appimage = Demo*.AppImage
core = demo_libretro.so
flags = -a "b c"
masks = *.nes  *.unf
close = sigterm
close-request = no
sigterm = yes, ~50 ms
needs = a BIOS
firmware = /usr/share/demo/bios.bin ~/bios.bin
package = demo-pkg
notes = plays

[Second]
folder = x
program = x
masks = *.x
close = wm_close
package = x
)"));
    ASSERT_EQ(entries.size(), 2);
    const KnownEmulator& e = entries[0];
    EXPECT_EQ(e.name, "NES (Demo)");
    EXPECT_EQ(e.folder, "nes");
    // Multi-valued keys are split on blanks, so "demo demo2" gives two programs, and the double
    // space in the masks line leaves no empty item.
    EXPECT_EQ(e.programs, (QStringList{"demo", "demo2"}));
    EXPECT_EQ(e.flatpaks, QStringList{"org.example.Demo"});
    EXPECT_EQ(e.snaps, QStringList{"demo"});
    EXPECT_EQ(e.appImages, QStringList{"Demo*.AppImage"});
    EXPECT_EQ(e.core, "demo_libretro.so");
    // Flags stay as one unparsed string, with the quotes intact.
    EXPECT_EQ(e.flags, "-a \"b c\"");
    EXPECT_EQ(e.masks, (QStringList{"*.nes", "*.unf"}));
    // "close = sigterm" leaves closeUsingWmClose false; the second entry's "close = wm_close" sets
    // it.
    EXPECT_FALSE(e.closeUsingWmClose);
    EXPECT_EQ(e.closeRequest, "no");
    EXPECT_EQ(e.sigterm, "yes, ~50 ms");
    EXPECT_EQ(e.needs, "a BIOS");
    EXPECT_EQ(e.firmware, (QStringList{"/usr/share/demo/bios.bin", "~/bios.bin"}));
    EXPECT_EQ(e.package, "demo-pkg");
    EXPECT_EQ(e.notes, "plays");
    EXPECT_TRUE(entries[1].closeUsingWmClose);
}

// Each bad text must make the parser throw a std::runtime_error whose message names the line to
// blame.
TEST(KnownEmulatorsFormat, MalformedEntriesAreRefusedWithTheirLine) {
    const QString good = QStringLiteral("folder = x\nprogram = x\nmasks = *.x\nclose = wm_close\npackage = x\n");
    struct Case {
        const char* what;
        QString text;
        const char* line;
    };
    const Case cases[] = {
        {"key before any entry", "folder = x\n", "line 1"},
        {"unknown key", "[A]\n" + good + "colour = red\n", "line 7"},
        {"no equals sign", "[A]\nfolder x\n", "line 2"},
        {"close neither way", "[A]\nclose = maybe\n", "line 2"},
        {"no masks", "[A]\nfolder = x\nprogram = x\nclose = wm_close\npackage = x\n[B]\n" + good, "line 1"},
        {"no program anywhere", "[B]\n" + good + "[A]\nfolder = x\nmasks = *.x\npackage = x\n", "line 7"},
        {"name longer than the column", "[" + QString(51, u'n') + "]\n" + good, "line 1"},
        {"unclosed name", "[A\n" + good, "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ParseKnownEmulators(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Only the line reference is checked, so the wording of the message can change freely.
            EXPECT_NE(std::string(e.what()).find(c.line), std::string::npos) << e.what();
        }
    }
}

// What the programs rely on: names the systems list can tell apart, ROM
// folders that are plain names, masks the games list understands and that
// fit the column, and a measured close for every entry.
TEST(KnownEmulatorsCatalogue, EveryEntryFitsTheSystemsTable) {
    const QList<KnownEmulator> catalogue = KnownEmulatorCatalogue();
    QSet<QString> names;
    QSet<QString> programs;
    QSet<QString> commandLines;
    // Folders must be lower-case letters and digits only, so they work as bare directory names.
    static const QRegularExpression folder(QStringLiteral("^[a-z0-9]+$"));
    static const QRegularExpression mask(QStringLiteral("^\\*\\.[A-Za-z0-9]+$"));
    for (const KnownEmulator& e : catalogue) {
        SCOPED_TRACE(Str(e.name));
        EXPECT_FALSE(names.contains(e.name)) << "twice";
        names.insert(e.name);
        EXPECT_TRUE(folder.match(e.folder).hasMatch()) << Str(e.folder);
        for (const QString& m : e.masks)
            EXPECT_TRUE(mask.match(m).hasMatch()) << Str(m);
        // "*.7z" is excluded because the front end adds it to every entry itself.
        EXPECT_FALSE(e.masks.contains("*.7z")) << "the front end always adds it";
        EXPECT_LE(JoinExtensionList(e.masks).size(), 50) << "ROMEXTENSIONS would be cut";
        EXPECT_FALSE(e.closeRequest.isEmpty());
        EXPECT_FALSE(e.sigterm.isEmpty());
        EXPECT_EQ(e.needs.isEmpty(), e.firmware.isEmpty()) << "a need comes with the files that meet it";
        // Cores are counted by core rather than by program, so several RetroArch entries count as
        // different programs.
        programs.insert(e.core.isEmpty() ? e.programs.value(0) : e.core);
        // detect tells its rows apart by command line.
        const QString commandLine = e.programs.join(u',') + u'|' + e.core + u'|' + e.flags;
        // The key joins programs, core and flags. For example, programs "demo demo2", no core and
        // flags "-a" give "demo,demo2||-a", so two entries differing only in flags still count as
        // distinct.
        EXPECT_FALSE(commandLines.contains(commandLine)) << "the same command line as another entry";
        commandLines.insert(commandLine);
    }
    // At least 12 distinct emulators and cores, not just 12 entries.
    EXPECT_GE(programs.size(), 12) << "emulators and cores";
}

// The README's row of an entry, as the table there is written.
QString ReadmeRow(const KnownEmulator& e) {
    // Shows the command as retroarch loading the core, else the first program, else the first
    // flatpak id when the entry has no program at all.
    QString command = e.core.isEmpty() ? e.programs.value(0) : "retroarch -L " + e.core;
    if (command.isEmpty())
        command = e.flatpaks.value(0);
    if (!e.flags.isEmpty())
        command += " " + e.flags;
    QStringList remarks;
    if (!e.needs.isEmpty())
        remarks << "needs " + e.needs;
    if (!e.notes.isEmpty())
        remarks << e.notes;
    // The empty first and last items make join produce the table's outer bars. For example, {"",
    // "X", ""} gives " | X | ", and trimming leaves "| X |".
    return QStringList{"", e.name, "`" + e.folder + "`", e.package, "`" + command + "`", "`" + e.masks.join(' ') + "`",
                       e.closeUsingWmClose ? "set" : "not set", e.closeRequest, e.sigterm, remarks.join("; "), ""}
        .join(" | ")
        .trimmed();
}

// The README's "Emulators that work" table is the catalogue, row for row.
TEST(KnownEmulatorsCatalogue, ReadmeTableSaysTheSame) {
    QFile readme(QStringLiteral(LUDORA_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The section runs from its heading to the next "## " heading.
    const qsizetype section = text.indexOf("\n## Emulators that work\n");
    ASSERT_GE(section, 0);
    const qsizetype end = text.indexOf("\n## ", section + 1);
    QStringList shown;
    for (const QString& line : text.mid(section, end - section).split(u'\n')) {
        // Every table row except the header is compared, in order, against the catalogue.
        if (line.startsWith("| ") && !line.startsWith("| Display name"))
            shown << line.trimmed();
    }
    QStringList expected;
    for (const KnownEmulator& e : KnownEmulatorCatalogue())
        expected << ReadmeRow(e);
    // On a mismatch the message prints the full expected table, ready to paste into the README.
    EXPECT_EQ(shown, expected) << "the table's rows should read:\n" << Str(expected.join(u'\n'));
}

// A file system put together under a temporary root: PATH folders, Debian's
// games folder, flatpak exports, snap, AppImages and RetroArch cores.
class MadeUpTree : public ::testing::Test {
protected:
    // Paths are given as if from "/" and land under the temporary root. Each file is a shell
    // script, so running it would be harmless. Only the owner gets permissions, and execute only
    // when asked.
    void Make(const QString& path, bool executable = true) {
        const QString full = m_dir.path() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 99\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner);
    }
    // The first member is the tree's root, then PATH in search order (home/me/bin before usr/bin),
    // then the home folder.
    EmulatorSearchPlaces Places() const {
        return {m_dir.path(), {m_dir.path() + "/home/me/bin", m_dir.path() + "/usr/bin"}, m_dir.path() + "/home/me"};
    }
    QString Root() const { return m_dir.path(); }

    QTemporaryDir m_dir;
};

// Each entry covers one way of being installed, or one way of being missing. The folder "c" is
// shared by two flatpak entries, which the catalogue allows.
const QString TreeCatalogue = QStringLiteral(R"(
[On PATH]
folder = a
program = missing onpath
masks = *.a
close = wm_close
package = a
[In Games]
folder = b
program = gamesprog
flags = -x 1
masks = *.b
close = wm_close
package = b
[Flatpak System]
folder = c
program = notthere
flatpak = org.example.Sys
masks = *.c
close = sigterm
package = c
[Flatpak User]
folder = c
flatpak = org.example.User
masks = *.c
close = wm_close
package = c
[Snap]
folder = d
snap = snappy
masks = *.d
close = wm_close
package = d
[AppImage]
folder = e
appimage = Emu-*.AppImage
masks = *.e
close = wm_close
package = e
[Not Executable]
folder = f
program = plainfile
appimage = Plain*.AppImage
masks = *.f
close = wm_close
package = f
[Debian Core]
folder = g
program = retroarch
core = one_libretro.so
masks = *.g
close = wm_close
package = retroarch libretro-one
[User Core]
folder = h
program = retroarch
core = two_libretro.so
masks = *.h
close = wm_close
package = retroarch
[Missing Core]
folder = i
program = retroarch
core = three_libretro.so
masks = *.i
close = wm_close
package = retroarch libretro-three
[Firmware There]
folder = j
program = onpath
needs = a BIOS
firmware = /usr/share/j/*.rom
masks = *.j
close = wm_close
package = j
[Firmware In Home]
folder = k
program = onpath
needs = a BIOS
firmware = /usr/share/k/bios.bin ~/k/bios.bin
masks = *.k
close = wm_close
package = k
[Firmware Missing]
folder = l
program = onpath
needs = a BIOS
firmware = /usr/share/l/bios.bin
masks = *.l
close = wm_close
package = l
)");

// Thirteen entries give thirteen matches, since entries that are not found are still returned.
TEST_F(MadeUpTree, FindsEachKindOfInstallAndBuildsItsCommandLine) {
    Make("/home/me/bin/onpath");
    Make("/usr/games/gamesprog");
    // gamesprog also exists in /usr/games, but the copy on PATH is the one expected.
    Make("/usr/bin/gamesprog"); // PATH comes first
    Make("/var/lib/flatpak/exports/bin/org.example.Sys");
    Make("/home/me/.local/share/flatpak/exports/bin/org.example.User");
    Make("/snap/bin/snappy");
    Make("/home/me/Applications/emu-1.0.appimage");
    Make("/home/me/Applications/Emu-2.0.AppImage");
    // Neither the program nor the AppImage of "Not Executable" has the execute bit, and the test
    // expects the entry not to be found.
    Make("/usr/local/games/plainfile", false);
    Make("/home/me/.local/bin/Plain-1.AppImage", false);
    Make("/usr/bin/retroarch");
    // Cores and firmware are created without the execute bit and are still expected to be found.
    Make("/usr/lib/x86_64-linux-gnu/libretro/one_libretro.so", false);
    Make("/home/me/.config/retroarch/cores/two_libretro.so", false);
    Make("/usr/share/j/x.rom", false);
    Make("/home/me/k/bios.bin", false);

    const QList<KnownEmulatorMatch> found = FindKnownEmulators(ParseKnownEmulators(TreeCatalogue), Places());
    // The order is not checked; each entry is looked up by name.
    ASSERT_EQ(found.size(), 13);
    struct Expected {
        const char* name;
        QString commandLine; // empty: not found
        bool firmwareMissing = false;
    };
    const QString r = Root();
    const Expected expected[] = {
        {"On PATH", r + "/home/me/bin/onpath"},
        {"In Games", r + "/usr/bin/gamesprog -x 1"},
        {"Flatpak System", r + "/var/lib/flatpak/exports/bin/org.example.Sys"},
        {"Flatpak User", r + "/home/me/.local/share/flatpak/exports/bin/org.example.User"},
        {"Snap", r + "/snap/bin/snappy"},
        // The newest by name, whatever the case of its name.
        {"AppImage", r + "/home/me/Applications/Emu-2.0.AppImage"},
        {"Not Executable", ""},
        {"Debian Core", r + "/usr/bin/retroarch -L " + r + "/usr/lib/x86_64-linux-gnu/libretro/one_libretro.so"},
        {"User Core", r + "/usr/bin/retroarch -L " + r + "/home/me/.config/retroarch/cores/two_libretro.so"},
        {"Missing Core", ""},
        {"Firmware There", r + "/home/me/bin/onpath"},
        {"Firmware In Home", r + "/home/me/bin/onpath"},
        {"Firmware Missing", r + "/home/me/bin/onpath", true},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const KnownEmulatorMatch* m = ByName(found, e.name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Str(m->commandLine), Str(e.commandLine));
        // Firmware does not decide Found: "Firmware Missing" has a command line yet flags the
        // missing file.
        EXPECT_EQ(m->Found(), !e.commandLine.isEmpty());
        EXPECT_EQ(m->firmwareMissing, e.firmwareMissing);
    }
    // The hint is "apt install" plus the entry's package list; an entry with a flatpak adds " or
    // flatpak install" with its first id.
    EXPECT_EQ(Str(ByName(found, "Missing Core")->InstallHint()), "apt install retroarch libretro-three");
    EXPECT_EQ(Str(ByName(found, "Flatpak User")->InstallHint()), "apt install c or flatpak install org.example.User");
}

// Nothing is on PATH here, so gamesprog can only be found in /usr/local/games.
TEST_F(MadeUpTree, GamesFoldersAreLookedAtWhenPathLacksThemAndPathsWithBlanksAreQuoted) {
    Make("/usr/local/games/gamesprog");
    Make("/home/me/Applications/Emu- 3.AppImage");
    const QList<KnownEmulatorMatch> found = FindKnownEmulators(ParseKnownEmulators(TreeCatalogue), Places());
    EXPECT_EQ(Str(ByName(found, "In Games")->commandLine), Str(Root() + "/usr/local/games/gamesprog -x 1"));
    // The blank in "Emu- 3" still matches Emu-*.AppImage, and the path is wrapped in double
    // quotes.
    EXPECT_EQ(Str(ByName(found, "AppImage")->commandLine), Str("\"" + Root() + "/home/me/Applications/Emu- 3.AppImage\""));
}

TEST_F(MadeUpTree, AnEmptyTreeHasNothingAndNothingIsStarted) {
    // A program that would leave a mark if it were run.
    Make("/home/me/bin/onpath");
    // The script from Make is replaced with one that would create "ran" at the root if anything
    // ran it.
    QFile::remove(Root() + "/home/me/bin/onpath");
    QFile marker(Root() + "/home/me/bin/onpath");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(QString("#!/bin/sh\ntouch %1/ran\n").arg(Root()).toUtf8());
    marker.close();
    marker.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QList<KnownEmulatorMatch> found = FindKnownEmulators(ParseKnownEmulators(TreeCatalogue), Places());
    int present = 0;
    for (const KnownEmulatorMatch& m : found)
        present += m.Found();
    // The four are On PATH and the three Firmware entries, all of which use onpath; missing
    // firmware does not stop a find.
    EXPECT_EQ(present, 4) << "only the entries of the one program on PATH";
    // Searching must only look at files; the absence of "ran" shows the script was never executed.
    EXPECT_FALSE(QFile::exists(Root() + "/ran"));
}

// dpkg's view: every package of the entry is installed.
bool Installed(const QString& packages) {
    // An empty package string has no parts and so counts as installed.
    for (const QString& package : packages.split(u' ', Qt::SkipEmptyParts)) {
        QProcess dpkg;
        dpkg.start("dpkg-query", {"-W", "-f=${Status}", package});
        // A query that times out after 30 s, or a status other than "install ok installed", counts
        // as not installed.
        if (!dpkg.waitForFinished(30000) || !dpkg.readAllStandardOutput().contains("install ok installed"))
            return false;
    }
    return true;
}

// On this machine: an entry is found exactly when its packages are
// installed, with Debian's paths, and PATH without /usr/games (as root's)
// changes nothing.
TEST(KnownEmulatorsHere, FoundExactlyWhenTheirPackagesAreInstalled) {
    EmulatorSearchPlaces places = EmulatorSearchPlaces::FromEnvironment();
    // This mimics root's PATH, which lacks /usr/games, so games-folder programs must be found
    // without it.
    places.path = QStringList{"/usr/local/sbin", "/usr/local/bin", "/usr/sbin", "/usr/bin", "/sbin", "/bin"};
    // Away from the user's own cores and AppImages.
    QTemporaryDir home;
    // An empty home keeps the user's own cores and AppImages out of the comparison with dpkg.
    places.home = home.path();
    const QList<KnownEmulatorMatch> found = FindKnownEmulators(KnownEmulatorCatalogue(), places);
    int present = 0;
    for (const KnownEmulatorMatch& m : found) {
        SCOPED_TRACE(Str(m.entry.name));
        const bool installed = Installed(m.entry.package);
        EXPECT_EQ(m.Found(), installed) << Str(m.entry.package);
        if (m.Found()) {
            ++present;
            // With this PATH and an empty home, every find must come from a Debian-packaged
            // location.
            EXPECT_TRUE(m.program.startsWith("/usr/bin/") || m.program.startsWith("/usr/games/")) << Str(m.program);
            EXPECT_TRUE(m.core.isEmpty() || m.core.startsWith("/usr/lib/x86_64-linux-gnu/libretro/"));
        }
    }
    // The test command installs these.
    for (const char* name : {"NES (Mednafen)", "DOS (DOSBox)", "Game Boy Advance (mGBA)"})
        EXPECT_TRUE(ByName(found, name) && ByName(found, name)->Found()) << name;
    // The count matches the three entries required above.
    EXPECT_GE(present, 3);
}

} // namespace

int main(int argc, char** argv) {
    // The Qt application object exists before the test flags are parsed, and for the whole run.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
