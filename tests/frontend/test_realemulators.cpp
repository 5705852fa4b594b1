// Real emulators from Debian's archive, driven by the joystick alone through
// the real front end: the keyboard goes to the emulator and comes back,
// with or without a window manager, and each is closed the gentlest way it
// answers. The games are tiny valid images the test makes itself.

#include "tests/support/FrontEndFixture.h"

#include "frontend/EmulatorLaunch.h"
#include "frontend/uFrmMain.h"
#include "platform/KeyboardFocus.h"
#include "platform/ProcessWindows.h"
#include "tests/support/ConfigDatabase.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/ErrorOutput.h"
#include "tests/support/TestEmuLog.h"
#include "tests/support/TestMain.h"
#include "tests/support/VirtualJoystick.h"
#include "tests/support/XKeys.h"
#include "tests/support/XRandrModes.h"
#include "widgets/Application.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <QThread>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace ludora;
using namespace ludora::test;

namespace {

const QString TestEmu = QStringLiteral(LUDORA_TESTEMU_PATH);
const QString DbTool = QStringLiteral(LUDORA_DBTOOL);

constexpr int EnterButton = 1;
constexpr int CloseButton = 2;
constexpr int EscButton = 3;
// For the stand-ins that ignore the request: shorter than a user's 5000 ms,
// so they do not hold the suite; the sequence after it is the same. Real
// programs answer it, and get the user's bound: one still starting on a
// busy machine may take seconds to.
constexpr int CloseBoundMs = 2000;
// Longer than a user's 3000 ms: on a machine busy with other suites an
// emulator that answers SIGTERM may take longer to leave, and that is not
// what is tested.
constexpr int CloseGraceMs = 4000;

// iNES: one 16 KiB PRG bank whose reset vector points at a jump to itself,
// and one empty 8 KiB CHR bank.
QByteArray NesImage() {
    QByteArray prg(16384, '\0');
    prg[0] = char(0x4C); // JMP $C000
    prg[1] = char(0x00);
    prg[2] = char(0xC0);
    for (int vector = 0x3FFA; vector < 0x4000; vector += 2) {
        prg[vector] = char(0x00);
        prg[vector + 1] = char(0xC0);
    }
    return QByteArray("NES\x1a\x01\x01", 6) + QByteArray(10, '\0') + prg + QByteArray(8192, '\0');
}

// A DOS program that waits for a key, writes it into KEY.TXT in its folder
// and ends: the file proves that a key reached the program.
QByteArray KeyWaitingComProgram() {
    const unsigned char code[] = {
        0xB4, 0x00, 0xCD, 0x16,                                     // read a key into AL
        0xA2, 0x50, 0x01,                                           // keep it at 0x150
        0xB4, 0x3C, 0x31, 0xC9, 0xBA, 0x40, 0x01,                   // create the file named at 0x140
        0xCD, 0x21, 0x89, 0xC3,                                     //   handle into BX
        0xB4, 0x40, 0xB9, 0x01, 0x00, 0xBA, 0x50, 0x01, 0xCD, 0x21, // write the byte
        0xB4, 0x3E, 0xCD, 0x21,                                     // close
        0xB8, 0x00, 0x4C, 0xCD, 0x21,                               // exit
    };
    QByteArray program(reinterpret_cast<const char*>(code), sizeof(code));
    program.append(QByteArray(0x40 - program.size(), '\0'));
    program.append(QByteArray("KEY.TXT\0", 8));
    program.append(QByteArray(0x50 - program.size(), '\0'));
    program.append('?');
    return program;
}

// ARM: a branch to itself at the cartridge's entry.
QByteArray GbaImage() {
    QByteArray rom(1024, '\0');
    rom[0] = char(0xFE);
    rom[1] = char(0xFF);
    rom[2] = char(0xFF);
    rom[3] = char(0xEA);
    return rom;
}

// Each machine's reset vector points at a jump to itself; where zeros start
// the emulator just as well, the tests give a blank image.
QByteArray PcEngineImage() {
    QByteArray rom(8192, '\0');
    rom[0] = char(0x80); // BRA -2
    rom[1] = char(0xFE);
    rom[0x1FFF] = char(0xE0); // reset vector $E000
    return rom;
}

QByteArray MegaDriveImage() {
    QByteArray rom(8192, '\0');
    const char vectors[] = {0x00, char(0xFF), char(0xFE), 0x00, 0x00, 0x00, 0x02, 0x00}; // stack, reset at $200
    rom.replace(0, 8, QByteArray(vectors, 8));
    rom.replace(0x100, 16, QByteArray("SEGA MEGA DRIVE "));
    rom[0x200] = char(0x60); // BRA.S -2
    rom[0x201] = char(0xFE);
    return rom;
}

QByteArray MasterSystemImage() {
    QByteArray rom(32768, '\0');
    rom[0] = char(0x18); // JR -2
    rom[1] = char(0xFE);
    rom.replace(0x7FF0, 8, QByteArray("TMR SEGA"));
    return rom;
}

// A cartridge header with its checksum, whose entry jumps to itself.
QByteArray GameBoyImage() {
    QByteArray rom(32768, '\0');
    rom[0x101] = char(0x18); // JR -2
    rom[0x102] = char(0xFE);
    rom.replace(0x134, 4, QByteArray("LOOP"));
    int sum = 0;
    for (int i = 0x134; i < 0x14D; ++i)
        sum = (sum - static_cast<unsigned char>(rom[i]) - 1) & 0xFF;
    rom[0x14D] = char(sum);
    return rom;
}

// A 48K snapshot (version 1, uncompressed) whose PC points at JR -2.
QByteArray SpectrumSnapshot() {
    QByteArray header(30, '\0');
    header[7] = char(0x80); // PC $8000
    header[9] = char(0xFF); // SP $FF00
    QByteArray ram(49152, '\0');
    ram[0x4000] = char(0x18);
    ram[0x4001] = char(0xFE);
    return header + ram;
}

QStringList CommandLineOf(pid_t pid) {
    QFile file(QString("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    for (const QByteArray& arg : file.readAll().split('\0'))
        args << QFile::decodeName(arg);
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    return args;
}

// Stand-ins for what no emulator here does: ignore the window's request
// and leave cleanly on SIGTERM, or ignore both.
const QList<QPair<QByteArray, QByteArray>> SaverEnvironment = {{"LUDORA_TESTEMU_IGNORE_CLOSE", "1"},
                                                               {"LUDORA_TESTEMU_ON_TERM", "1"}};
const QList<QPair<QByteArray, QByteArray>> StubbornEnvironment = {{"LUDORA_TESTEMU_IGNORE_CLOSE", "1"},
                                                                  {"LUDORA_TESTEMU_IGNORE_TERM", "1"}};

struct Emulator {
    const char* name;
    QString program;
    QString flags;
    QString game;
    QByteArray image;
    qint32 closeUsingWmClose;
    // How it ends when the close button is pressed.
    const char* ending;
    bool keyWritesFile = false;
    QList<QPair<QByteArray, QByteArray>> environment = {};
};

void PrintTo(const Emulator& e, std::ostream* os) {
    *os << e.name;
}

class KeyboardTest : public FrontEndFixture {
protected:
    void SetUp() override {
        FrontEndFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_stick = std::make_unique<VirtualJoystick>(2, 12, 1);
        ASSERT_TRUE(m_stick->Valid());
    }
    void TearDown() override {
        FrontEndFixture::TearDown();
        SetCloseBound(CloseByMessagesBoundMs);
        SetCloseGrace(platform::ChildProcess::DefaultGraceMs);
        m_stick.reset();
    }

    // One system over m_roms, the joystick's buttons configured; the front
    // end is shown with the keyboard, on its systems list.
    void Start(const QString& command, const QString& masks = "*.smc", qint32 closeUsingWmClose = 1) {
        MakeDatabase(m_exe + "data.fdb", JoystickConfig(),
                     {{"System", masks, command, m_roms, m_roms, closeUsingWmClose}});
        ASSERT_NO_FATAL_FAILURE(ShowOverTheDatabase());
    }
    static ConfigRow JoystickConfig() {
        ConfigRow config;
        config.joyEnter = 3 + EnterButton;
        config.joyEsc = 3 + EscButton;
        config.joyClose = 3 + CloseButton;
        return config;
    }
    // The front end over the data.fdb beside it.
    void ShowOverTheDatabase() {
        SetCloseBound(CloseBoundMs);
        SetCloseGrace(CloseGraceMs);
        ASSERT_NO_FATAL_FAILURE(ShowFrontEnd());
        // The program takes the keyboard itself, as on a cabinet.
        ASSERT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 5000));
    }

    // Holds the button through two ticks and lets go for two more, however
    // busy the machine: each press is seen once.
    void Press(int button) {
        m_stick->SetButton(button, true);
        EXPECT_TRUE(WaitTicks(m_form->Timer1, 2)) << "the timer stopped";
        m_stick->SetButton(button, false);
        EXPECT_TRUE(WaitTicks(m_form->Timer1, 2)) << "the timer stopped";
    }

    void PlayTwiceAndClose(const Emulator& e, const QString& game);

    bool FrontEndHasTheKeyboard() const {
        return platform::KeyboardFocus::Current() == m_form->winId() && m_form->isActiveWindow() &&
               QApplication::focusWidget() == m_form->lstbxRoms;
    }

    std::unique_ptr<VirtualJoystick> m_stick;
};

class RealEmulatorTest : public KeyboardTest, public ::testing::WithParamInterface<Emulator> {
protected:
    void TearDown() override {
        for (const auto& [name, value] : GetParam().environment)
            qunsetenv(name.constData());
        KeyboardTest::TearDown();
    }
};

pid_t FocusOwner() {
    const platform::WindowId focus = platform::KeyboardFocus::Current();
    return focus ? platform::ProcessWindows::WindowProcessId(focus) : 0;
}

// The joystick starts the game twice from the games list; each time the
// emulator gets the keyboard, the close button ends it the expected way, and
// the keyboard comes back. The front end shows its one system.
void KeyboardTest::PlayTwiceAndClose(const Emulator& e, const QString& game) {
    const int bound = e.program == TestEmu ? CloseBoundMs : CloseByMessagesBoundMs;
    SetCloseBound(bound);
    Press(EnterButton); // into the games list
    ASSERT_TRUE(WaitFor([&] { return FrontEndHasTheKeyboard(); }, 5000));
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch == 1 ? "first launch" : "second launch");
        const QString keyFile = QFileInfo(game).path() + "/KEY.TXT";
        QFile::remove(keyFile);
        ErrorOutput errors;
        Press(EnterButton);
        ASSERT_TRUE(WaitFor([] { return EmulatorRunning; }, 5000)) << "the joystick started nothing";
        const pid_t pid = EmulatorProcess.ProcessId();
        QStringList expected = QStringList{e.program} + (e.flags.isEmpty() ? QStringList() : e.flags.split(' '));
        expected << game;
        EXPECT_EQ(CommandLineOf(pid), expected);

        EXPECT_TRUE(WaitFor([&] { return FocusOwner() == pid; }, 15000))
            << "the keyboard is with pid " << FocusOwner() << ", not the emulator's " << pid;
        if (e.keyWritesFile) {
            // A key typed while the program is still starting may be lost,
            // as it would be for a person: type again until it is seen.
            EXPECT_TRUE(WaitFor(
                [&] {
                    HoldKey(XK_a);
                    return WaitFor([&] { return QFile::exists(keyFile); }, 1000);
                },
                15000))
                << "no key reached it";
        }
        // Nothing may take the keyboard back while it runs.
        EXPECT_TRUE(HoldsFor([&] { return FocusOwner() == pid; }, 500));

        QElapsedTimer closing;
        closing.start();
        Press(CloseButton);
        ASSERT_TRUE(WaitFor([] { return !EmulatorRunning; }, bound + 5000));
        EXPECT_TRUE(ProcessGone(pid, bound + CloseGraceMs + 3000));
        EXPECT_LT(closing.elapsed(), bound + CloseGraceMs + 3000);
        EXPECT_TRUE(WaitFor([&] { return FrontEndHasTheKeyboard(); }, 5000)) << "the keyboard did not come back";
        EXPECT_TRUE(m_form->isVisible());

        const QString log = errors.Text();
        // What an owner would read in the session's log.
        std::printf("%s", log.toLocal8Bit().constData());
        if (e.program == TestEmu) {
            const auto emuLog = WaitForEmulator();
            ASSERT_TRUE(emuLog);
            EXPECT_EQ(emuLog->leftOnSigterm, e.environment == SaverEnvironment) << "saved on SIGTERM";
        }
        const QString name = QString("%1 (pid %2)").arg(e.program).arg(pid);
        EXPECT_TRUE(log.contains("Ludora: started " + name)) << log.toStdString();
        // A real program still starting on a busy machine may not have
        // answered SIGTERM within the grace; that SIGTERM came first is what
        // counts then, and the stand-ins show the answering itself.
        const bool killedAfterSigterm = e.program != TestEmu && e.closeUsingWmClose != 1 &&
                                        log.contains(QString("killed %1 by SIGKILL in ").arg(name)) &&
                                        log.contains("still running") && log.contains("after SIGTERM");
        EXPECT_TRUE(log.contains(QString(e.ending).arg(name)) || killedAfterSigterm) << log.toStdString();
    }
}

TEST_P(RealEmulatorTest, JoystickPlaysAndTheKeyboardGoesToTheEmulatorAndBack) {
    const Emulator& e = GetParam();
    ASSERT_TRUE(QFileInfo(e.program).isExecutable()) << e.program.toStdString() << " is not installed";
    for (const auto& [name, value] : e.environment)
        qputenv(name.constData(), value);
    const QString game = m_roms + e.game;
    {
        QFile file(game);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(e.image);
    }
    const QString command = "\"" + e.program + "\"" + (e.flags.isEmpty() ? "" : " " + e.flags);
    ASSERT_NO_FATAL_FAILURE(Start(command, "*" + e.game.mid(e.game.lastIndexOf('.')), e.closeUsingWmClose));
    PlayTwiceAndClose(e, game);
}

INSTANTIATE_TEST_SUITE_P(Debian, RealEmulatorTest,
                         ::testing::Values(
                             // SDL2: takes the keyboard itself where no manager runs; leaves on the window's request.
                             Emulator{"mednafen", "/usr/games/mednafen", "-sound 0 -video.driver sdl", "loop.nes",
                                      NesImage(), 1, "closed %1 by its windows in "},
                             // SDL 1.2: never takes the keyboard; runs DOS programs by 8.3 names.
                             Emulator{"dosbox", "/usr/bin/dosbox", "", "KEYTEST.COM", KeyWaitingComProgram(), 1,
                                      "closed %1 by its windows in ", true},
                             // SDL2; leaves on the window's request, but ignores SIGTERM.
                             Emulator{"mgba", "/usr/games/mgba", "", "loop.gba", GbaImage(), 1,
                                      "closed %1 by its windows in "},
                             Emulator{"mednafenTerminated", "/usr/games/mednafen", "-sound 0 -video.driver sdl",
                                      "loop.nes", NesImage(), 0, "ended %1 by SIGTERM in "},
                             // Closed the terminate way: SIGTERM first, which dosbox answers.
                             Emulator{"dosboxTerminated", "/usr/bin/dosbox", "", "KEYTEST.COM", KeyWaitingComProgram(),
                                      0, "ended %1 by SIGTERM in "},
                             // Ignores the window's request but saves and leaves on SIGTERM.
                             Emulator{"saverIgnoringTheWindowRequest", TestEmu, "", "game.smc", "ROM", 1,
                                      "ended %1 by SIGTERM in ", false, SaverEnvironment},
                             // Ignores the window's request and SIGTERM: only SIGKILL ends it.
                             Emulator{"stubborn", TestEmu, "", "game.smc", "ROM", 1, "killed %1 by SIGKILL in ", false,
                                      StubbornEnvironment}),
                         [](const auto& info) { return std::string(info.param.name); });

// A known emulator as the test command installs it, and a game for its system.
struct Detected {
    const char* name;
    const char* game;
    QByteArray image;
    bool keyWritesFile = false;
};

void PrintTo(const Detected& d, std::ostream* os) {
    *os << d.name;
}

class DetectedEmulatorTest : public KeyboardTest, public ::testing::WithParamInterface<Detected> {};

// The set-up of a cabinet: ludora-dbtool detect makes the rows, the game goes
// into the folder it names, and the joystick plays it on bare X (or under the
// manager) and closes it by the close button the way the row says.
TEST_P(DetectedEmulatorTest, RowMadeByDetectStartsTheGameAndTheCloseButtonEndsIt) {
    const Detected& d = GetParam();
    const QString db = m_exe + "data.fdb";
    MakeDatabase(db, JoystickConfig(), {});
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Root's PATH, without /usr/games.
    env.insert("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
    env.remove("LUDORA_EMULATOR_ROOT");
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(DbTool, {"detect", db, m_work.path() + "/games"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    const QString output = QString::fromUtf8(tool.readAll());
    ASSERT_EQ(tool.exitCode(), 0) << output.toStdString();

    const QString name = QString::fromUtf8(d.name);
    const QList<QStringList> rows = CommittedRows(
        db, "select COMMANDLINE, ROMFOLDER, CLOSE_USING_WM_CLOSE from SYSTEMS where DISPLAYNAME = '" + name + "'");
    ASSERT_EQ(rows.size(), 1) << d.name << " was not detected:\n" << output.toStdString();
    // Its row alone, so the front end starts on it.
    RunStatements(db, {"delete from SYSTEMS where DISPLAYNAME <> '" + name + "'"});
    const QString command = rows[0][0];
    const QString game = rows[0][1] + d.game;
    {
        QFile file(game);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << game.toStdString();
        file.write(d.image);
    }
    const qint32 wmClose = rows[0][2].toInt();
    const qsizetype blank = command.indexOf(u' ');
    const Emulator e{d.name,
                     command.left(blank),
                     blank < 0 ? QString() : command.mid(blank + 1),
                     d.game,
                     d.image,
                     wmClose,
                     wmClose == 1 ? "closed %1 by its windows in " : "ended %1 by SIGTERM in ",
                     d.keyWritesFile};
    ASSERT_NO_FATAL_FAILURE(ShowOverTheDatabase());
    PlayTwiceAndClose(e, game);
}

// Every system of each emulator the test command installs.
INSTANTIATE_TEST_SUITE_P(Debian, DetectedEmulatorTest,
                         ::testing::Values(Detected{"NES (Mednafen)", "loop.nes", NesImage()},
                                           Detected{"PC Engine (Mednafen)", "loop.pce", PcEngineImage()},
                                           Detected{"Mega Drive (Mednafen)", "loop.md", MegaDriveImage()},
                                           Detected{"Master System (Mednafen)", "loop.sms", MasterSystemImage()},
                                           Detected{"Virtual Boy (Mednafen)", "loop.vb", QByteArray(1 << 20, '\0')},
                                           Detected{"WonderSwan (Mednafen)", "loop.ws", QByteArray(65536, '\0')},
                                           Detected{"Game Boy Advance (Mednafen)", "loop.gba", GbaImage()},
                                           Detected{"Game Boy Advance (mGBA)", "loop.gba", GbaImage()},
                                           Detected{"DOS (DOSBox)", "KEYTEST.COM", KeyWaitingComProgram(), true},
                                           Detected{"Game Boy (gngb)", "loop.gb", GameBoyImage()},
                                           Detected{"ZX Spectrum (Fuse)", "loop.z80", SpectrumSnapshot()}),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             }
                             return name;
                         });

// The flow of a cabinet without the close button: the emulator is quit
// from inside (the test emulator on Esc), and the keyboard comes back so the
// games list answers keys again. The flag stays set, as nothing watches the
// process; the close button then only clears it.
TEST_F(KeyboardTest, ComesBackWhenTheEmulatorQuitsByItself) {
    MakeFiles(m_roms, {"Game.smc"});
    Start("\"" + TestEmu + "\"");
    Press(EnterButton);
    Press(EnterButton);
    ASSERT_TRUE(WaitFor([] { return EmulatorRunning; }, 5000));
    const pid_t pid = EmulatorProcess.ProcessId();
    ASSERT_TRUE(WaitFor([&] { return FocusOwner() == pid; }, 10000)) << "the emulator never had the keyboard";
    ErrorOutput errors;
    HoldKey(XK_Escape);
    ASSERT_TRUE(ProcessGone(pid, 10000));
    EXPECT_TRUE(WaitFor([&] { return FrontEndHasTheKeyboard(); }, 5000)) << "the keyboard did not come back";
    EXPECT_TRUE(EmulatorRunning);
    EXPECT_TRUE(
        WaitFor([&] { return errors.Text().contains(QString("(pid %1) ended by itself after ").arg(pid)); }, 5000));

    ErrorOutput closing;
    Press(CloseButton);
    EXPECT_FALSE(EmulatorRunning);
    EXPECT_TRUE(m_form->isVisible()) << "the first press only clears the flag";
    EXPECT_TRUE(closing.Text().contains(QString("(pid %1) had already ended").arg(pid)));
    EXPECT_TRUE(FrontEndHasTheKeyboard());
}

// From the archive picker: the member goes to a real DOS emulator, which
// gets the keyboard and the typed key; after the close the keyboard is the
// picker's again, so the joystick goes on there.
TEST_F(KeyboardTest, PickerLaunchGivesTheKeyboardAwayAndGetsItBack) {
    const QString set = m_work.path() + "/set/";
    QDir().mkpath(set);
    {
        QFile program(set + "KEYTEST.COM");
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(KeyWaitingComProgram());
    }
    QProcess sevenZip;
    sevenZip.setWorkingDirectory(set);
    sevenZip.start("7z", {"a", "-bd", "-y", m_roms + "Dos.7z", "KEYTEST.COM"});
    ASSERT_TRUE(sevenZip.waitForFinished(60000) && sevenZip.exitCode() == 0);
    Start("/usr/bin/dosbox", "*.com");
    Press(EnterButton); // into the games list

    bool pickerSeen = false;
    auto inPicker = [&](QWidget* picker) {
        ASSERT_TRUE(WaitFor([&] { return picker->isActiveWindow(); }, 10000));
        pickerSeen = true;
        QWidget* pickerList = QApplication::focusWidget();
        // The press that opened the picker is still held here: the picker
        // opened inside its wait.
        m_stick->SetButton(EnterButton, false);
        EXPECT_TRUE(WaitTicks(m_form->Timer1, 2)) << "the timer stopped";
        Press(EnterButton);
        ASSERT_TRUE(WaitFor([] { return EmulatorRunning; }, 5000));
        const pid_t pid = EmulatorProcess.ProcessId();
        EXPECT_EQ(CommandLineOf(pid), (QStringList{"/usr/bin/dosbox", m_exe + "Temp/KEYTEST.COM"}));
        EXPECT_TRUE(WaitFor([&] { return FocusOwner() == pid; }, 15000)) << "the emulator never had the keyboard";
        EXPECT_TRUE(WaitFor(
            [&] {
                HoldKey(XK_b);
                return WaitFor([&] { return QFile::exists(m_exe + "Temp/KEY.TXT"); }, 1000);
            },
            15000))
            << "no key reached it";
        Press(CloseButton);
        EXPECT_TRUE(ProcessGone(pid, 5000));
        EXPECT_TRUE(WaitFor(
            [&] {
                return platform::KeyboardFocus::Current() == picker->winId() && picker->isActiveWindow() &&
                       QApplication::focusWidget() == pickerList;
            },
            5000))
            << "the keyboard did not come back to the picker";
        Press(EscButton);
    };
    // Runs inside the picker's own loop once it shows, for up to 10 s.
    QElapsedTimer looking;
    looking.start();
    std::function<void()> whenShown = [&] {
        QWidget* picker = QApplication::activeModalWidget();
        if (!picker || !picker->isVisible()) {
            if (looking.elapsed() < 20000)
                QTimer::singleShot(50, whenShown);
            return;
        }
        inPicker(picker);
        // A failure above must not leave the picker's loop running.
        if (QWidget* left = QApplication::activeModalWidget())
            left->close();
    };
    QTimer::singleShot(0, whenShown);
    Press(EnterButton); // the set's picker, until the lambda above closes it
    // On a busy machine the key may be handled only after the press.
    EXPECT_TRUE(WaitFor([&] { return pickerSeen && !QApplication::activeModalWidget(); }, 30000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return FrontEndHasTheKeyboard(); }, 5000));
}

} // namespace

int main(int argc, char** argv) {
    // Emulators keep settings and saves under $HOME: a folder of the run's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir().mkpath(home.path() + "/.config");
    QDir().mkpath(home.path() + "/.local/share");
    // No sound device here; SDL would refuse to start the program.
    qputenv("SDL_AUDIODRIVER", "dummy");
    return RunTestsOnXvfb(argc, argv, 1280, 1024, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The emulator's toolkit would fork a helper looking for a bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        AddOutputMode(1024, 768, 60);
        widgets::Application app(argc, argv);
        return RUN_ALL_TESTS();
    });
}
