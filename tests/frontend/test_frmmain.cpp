/*
 * Tests the front end's main window on a virtual X screen: start-up failures, taking over the
 * screen and giving it back, configured colours, the keyboard and mouse handling of the systems
 * and games lists, the background listing of game folders, the splash panel and the default error
 * handler. Each test writes a database and ROM folders through fixture helpers and starts the
 * window. It then checks the message boxes a MessageCatcher caught, the display mode, whether a
 * dock window is still mapped, and the override cursor. The window is started either by Start,
 * which shows it and waits for it to get the keyboard, or by building it with Takeover::Later and
 * calling TakeOverScreen. Looping tests close the form or reset m_form each round, so every case
 * begins with the screen restored.
 */
#include "tests/support/FormFixture.h"
#include "tests/support/FrontEndFixture.h"

#include "dbcontrols/DBLookupListBox.h"
#include "frontend/GamesListing.h"
#include "frontend/SplashArtData.h"
#include "frontend/uFrmMain.h"
#include "frontend/uFrmSplash.h"
#include "platform/DisplayMode.h"
#include "shared/Database.h"
#include "shared/DbStatement.h"
#include "tests/support/TestMain.h"
#include "tests/support/XKeys.h"
#include "tests/support/XRandrModes.h"
#include "widgets/Application.h"
#include "widgets/ListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

using namespace ludora;
using namespace ludora::test;

namespace {

// A desktop panel as a window manager's dock would make it.
class DockWindow {
public:
    // Opens a second X connection apart from Qt's and creates a 1920x30 window at the top left. It
    // marks the window as a dock and maps it, so tests can see whether the front end hides desktop
    // panels while it holds the screen and maps them again afterwards.
    DockWindow() : m_display(XOpenDisplay(nullptr)) {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1920, 30, 0, 0, 0);
        Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
        Atom dock = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        // Format 32 with one element holds exactly the one dock atom; PropModeReplace overwrites
        // any type already set.
        XChangeProperty(m_display, m_window, type, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dock), 1);
        XMapWindow(m_display, m_window);
        // Waits until the server has handled the map request, so the first Mapped check already
        // sees the window shown.
        XSync(m_display, False);
    }
    // The window is destroyed while the connection is still open; closing first would leave
    // XDestroyWindow without a display.
    ~DockWindow() {
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    // Asks the server on each call rather than caching. Both viewable and unviewable count as
    // mapped; only IsUnmapped counts as hidden.
    bool Mapped() {
        XWindowAttributes attrs;
        XGetWindowAttributes(m_display, m_window, &attrs);
        return attrs.map_state != IsUnmapped;
    }

private:
    Display* m_display;
    Window m_window;
};

// Row texts in row order; an empty list gives an empty QStringList, which tests compare directly.
QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList Items(widgets::ListBox* list) {
    return list->Items();
}

// Window id 0 grabs from the root, so this reads what is really on screen at that point, including
// anything drawn over the form.
QColor ScreenPixel(int x, int y) {
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage();
    return shot.pixelColor(0, 0);
}

class FrmMainTest : public FrontEndFixture {
protected:
    // Builds the window the way the program does; message boxes are caught.
    TFrmMain& Start(MessageCatcher* catcher = nullptr) {
        std::optional<MessageCatcher> own;
        if (!catcher)
            catcher = &own.emplace();
        ShowFrontEnd();
        // The program takes the keyboard itself, as on a cabinet.
        EXPECT_TRUE(WaitFor([&] { return m_form->isActiveWindow(); }, 5000)) << "the front end has the keyboard";
        return *m_form;
    }

    // Creates the folder, including its parents, under m_roms and returns it with a trailing
    // slash, so file names can be appended directly.
    QString RomDir(const QString& name) {
        QDir().mkpath(m_roms + name);
        return m_roms + name + "/";
    }
};

// There is no data.fdb, and Temp holds a file and a subfolder. The test expects exactly one error
// box, Temp emptied but kept, the mode, dock and cursor left alone, the window at its design size,
// and both lists empty.
TEST_F(FrmMainTest, MissingDatabaseStopsWithMessageAndTouchesNothing) {
    MakeFiles(m_exe, {"Temp/", "Temp/old.smc", "Temp/sub/", "Temp/sub/x"});
    DockWindow dock;
    const auto before = platform::DisplayMode::Current();
    MessageCatcher catcher;
    TFrmMain& form = Start(&catcher);

    ASSERT_EQ(catcher.messages.size(), 1);
    EXPECT_TRUE(catcher.messages[0].text.startsWith("Error opening configuration file (DATA.FDB): "));
    // Something must follow the fixed prefix: the reason the database could not be opened.
    EXPECT_GT(catcher.messages[0].text.size(), QString("Error opening configuration file (DATA.FDB): ").size());
    EXPECT_EQ(catcher.messages[0].caption, "Error");
    // 0 is QMessageBox::NoIcon, unlike the Critical icon of the default error handler.
    EXPECT_EQ(catcher.messages[0].icon, 0);
    EXPECT_TRUE(form.TerminateRequested());
    EXPECT_TRUE(QDir(m_exe + "Temp").exists());
    EXPECT_TRUE(QDir(m_exe + "Temp").isEmpty());
    EXPECT_EQ(platform::DisplayMode::Current()->width, before->width);
    EXPECT_TRUE(dock.Mapped());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form.size(), QSize(806, 625));
    EXPECT_EQ(form.lkplstbxSystems->count(), 0);
    EXPECT_EQ(form.lstbxRoms->count(), 0);
}

// What the program logs through Qt meanwhile; passed on as well.
class WarningLog {
public:
    // The handler is a plain function and cannot reach the instance, so the previous handler is
    // kept both in the member, for restoring, and in the static, for forwarding. Because the line
    // store is static too, only one WarningLog may be live at a time.
    WarningLog() {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&Handler);
        s_previous = m_previous;
    }
    ~WarningLog() { qInstallMessageHandler(m_previous); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;
    QString Text() const { return s_lines.join(u'\n'); }

private:
    // Each message is recorded and then forwarded, so it still reaches the normal test output.
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        s_lines << text;
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
    QtMessageHandler m_previous;
};

// A Temp that another file system or a bind mount puts there holds what is
// not the front end's: it is left whole, and the log says why.
TEST_F(FrmMainTest, TempMountedFromElsewhereIsNotEmptied) {
    // The folder whose content must survive; the first case binds it onto Temp.
    QTemporaryDir victim;
    ASSERT_TRUE(victim.isValid());
    const QByteArray temp = QFile::encodeName(m_exe + "Temp");
    // Each case gives a trace label, a mount call returning 0 on success, and the reason the log
    // must name after the exe path.
    const struct {
        const char* what;
        std::function<int()> mount;
        QString why;
    } cases[] = {
        {"bind mount of a folder on the same file system",
         [&] {
             // mount needs the rights to mount; if it fails, the assertion prints errno's text.
             return mount(QFile::encodeName(victim.path()).constData(), temp.constData(), nullptr, MS_BIND, nullptr);
         },
         "Temp is a mount point"},
        {"another file system", [&] { return mount("none", temp.constData(), "tmpfs", 0, "size=1m"); },
         "Temp is on another file system than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Temp must exist before the mount, as the mount point.
        MakeFiles(m_exe, {"Temp/"});
        ASSERT_EQ(c.mount(), 0) << strerror(errno);
        // Runs when the iteration's scope ends, even after a failed ASSERT. MNT_DETACH unmounts
        // even while something still uses the folder. Because the guard is declared before the log
        // and the catcher, it unmounts last.
        const auto unmount = qScopeGuard([&] { umount2(temp.constData(), MNT_DETACH); });
        // These files are created after the mount, so they live on the mounted file system, not in
        // the exe folder's own Temp.
        MakeFiles(m_exe + "Temp/", {"keep.txt", "sub/", "sub/keep.txt"});
        WarningLog log;
        MessageCatcher catcher;
        Start(&catcher);
        EXPECT_TRUE(QFile::exists(m_exe + "Temp/keep.txt"));
        EXPECT_TRUE(QFile::exists(m_exe + "Temp/sub/keep.txt"));
        // why begins with "Temp", so exe path plus why gives the full path the log must contain.
        EXPECT_TRUE(log.Text().contains(m_exe + c.why)) << qPrintable(log.Text());
        // The form goes before the next case mounts again, so each round starts a new front end.
        m_form->close();
        m_form.reset();
    }
}

TEST_F(FrmMainTest, EmptyConfigStopsWithNotConfiguredMessage) {
    const QString roms = RomDir("a");
    MakeFiles(roms, {"one.smc"});
    // The configuration row is absent, but one system exists, so the database opens and the start
    // ends with the not-configured message.
    MakeDatabase(m_exe + "data.fdb", std::nullopt, {{"Alpha", "*.smc", "emu", "/", roms}});
    DockWindow dock;
    const auto before = platform::DisplayMode::Current();
    MessageCatcher catcher;
    TFrmMain& form = Start(&catcher);

    ASSERT_EQ(catcher.messages.size(), 1);
    EXPECT_EQ(catcher.messages[0].text, "Ludora is not configured. Please run the Config Manager to setup options!");
    EXPECT_EQ(catcher.messages[0].caption, "Important!");
    EXPECT_TRUE(form.TerminateRequested());
    EXPECT_TRUE(QDir(m_exe + "Temp").exists());
    EXPECT_EQ(platform::DisplayMode::Current()->width, before->width);
    EXPECT_TRUE(dock.Mapped());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The lists are still filled once before the program ends.
    EXPECT_EQ(Items(form.lstbxRoms), QStringList{"one.smc"});
}

// Built while the splash is up: whichever way the start goes, the screen and
// the message boxes wait for the takeover.
TEST_F(FrmMainTest, WindowBuiltAheadChangesNothingUntilTheTakeover) {
    const struct {
        const char* name;
        bool database;
        bool configured;
        const char* message; // nullptr: the takeover switches the mode
    } cases[] = {
        {"no database", false, false, "Error opening configuration file (DATA.FDB): "},
        {"not configured", true, false, "Ludora is not configured. Please run the Config Manager to setup options!"},
        {"configured", true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own exe folder, so a database from an earlier case cannot leak in;
        // the folder is removed when the iteration ends.
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        if (c.database)
            MakeDatabase(m_exe + "data.fdb", c.configured ? std::optional<ConfigRow>(ConfigRow{}) : std::nullopt, {});
        DockWindow dock;
        MessageCatcher catcher;
        // A stack object, not m_form. It is built with the takeover deferred, as during the
        // splash, so until TakeOverScreen nothing may change the screen or show a box.
        TFrmMain form(m_exe, nullptr, TFrmMain::Takeover::Later);
        EXPECT_TRUE(catcher.messages.isEmpty());
        // 1920 is the Xvfb width set in main.
        EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
        EXPECT_TRUE(dock.Mapped());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        // Start-up errors are reported here, and only for a good configuration does the mode
        // switch and the dock hide.
        form.TakeOverScreen();
        if (c.message) {
            ASSERT_EQ(catcher.messages.size(), 1);
            EXPECT_TRUE(catcher.messages[0].text.startsWith(c.message)) << catcher.messages[0].text.toStdString();
            EXPECT_TRUE(form.TerminateRequested());
            EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
            EXPECT_TRUE(dock.Mapped());
        } else {
            EXPECT_TRUE(catcher.messages.isEmpty());
            EXPECT_FALSE(form.TerminateRequested());
            EXPECT_EQ(platform::DisplayMode::Current()->width, 1024);
            EXPECT_FALSE(dock.Mapped());
        }
        // Closing must restore the mode and the dock whichever branch ran.
        form.close();
        EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
        EXPECT_TRUE(dock.Mapped());
    }
}

TEST_F(FrmMainTest, TakesOverTheScreenAndGivesItBack) {
    ConfigRow config;
    // 2 must hide the pointer; CursorStaysForZeroAndNull covers 0 and null.
    config.disableMouseCursor = 2;
    MakeDatabase(m_exe + "data.fdb", config, {});
    DockWindow dock;
    const auto before = platform::DisplayMode::Current();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->width, 1920);

    TFrmMain& form = Start();
    EXPECT_FALSE(form.TerminateRequested());
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1024);
    EXPECT_EQ(platform::DisplayMode::Current()->height, 768);
    EXPECT_FALSE(dock.Mapped());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);

    // The window fills 1024x768. The first box is 265 wide, and the second starts at 272 and runs
    // to the right edge (272 + 752 = 1024). Both are 761 high, leaving a 7 px strip below.
    EXPECT_EQ(form.geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(form.GroupBox1->geometry(), QRect(0, 0, 265, 761));
    EXPECT_EQ(form.GroupBox2->geometry(), QRect(272, 0, 752, 761));

    form.close();
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
    // 1200 is the Xvfb height, so both dimensions are restored, not only the width.
    EXPECT_EQ(platform::DisplayMode::Current()->height, 1200);
    EXPECT_TRUE(dock.Mapped());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A size no mode can show leaves the mode alone and gives the window the
// screen, so the front end is seen and can be closed.
TEST_F(FrmMainTest, SizesTheDisplayCannotShowKeepTheMode) {
    const struct {
        std::optional<qint32> width, height;
    } cases[] = {
        {std::nullopt, std::nullopt}, {0, 768}, {1024, 0}, {-1, -1}, {100000, 100000}, {1024, 100000}, {1921, 1200}};
    for (const auto& c : cases) {
        // value_or(-999) only makes a null readable in the trace.
        SCOPED_TRACE(testing::Message() << c.width.value_or(-999) << " x " << c.height.value_or(-999));
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        ConfigRow config;
        config.width = c.width;
        config.height = c.height;
        MakeDatabase(m_exe + "data.fdb", config, {});
        MessageCatcher catcher;
        TFrmMain& form = Start(&catcher);

        EXPECT_TRUE(catcher.messages.isEmpty());
        EXPECT_FALSE(form.TerminateRequested());
        EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
        EXPECT_EQ(platform::DisplayMode::Current()->height, 1200);
        EXPECT_TRUE(form.isVisible());
        // The window takes the whole 1920x1200 screen. The second box keeps the 7 px margins and
        // the 265 px first box: 1920 - 7 - 265 = 1648 wide and 1200 - 7 = 1193 high.
        EXPECT_EQ(form.geometry(), QRect(0, 0, 1920, 1200));
        EXPECT_EQ(form.GroupBox2->geometry(), QRect(272, 0, 1920 - 7 - 265, 1193));
        m_form->close();
        m_form.reset();
        EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
    }
}

// The settings row is read whole before the screen is touched: a column it
// lacks is an error shown then, and the screen stays as it was.
TEST_F(FrmMainTest, StartUpErrorIsShownBeforeTheScreenIsTaken) {
    // A full configuration row is written first, then one column is dropped, so opening succeeds
    // and only reading the row fails.
    MakeDatabase(m_exe + "data.fdb", ConfigRow{}, {});
    {
        Database db;
        db.SetDatabaseName(m_exe + "data.fdb");
        db.Open();
        DbStatement(db, "alter table CONFIG drop DISABLE_MOUSE_CURSOR").Run({});
        db.Close();
    }
    DockWindow dock;
    MessageCatcher catcher;
    TFrmMain& form = Start(&catcher);

    ASSERT_EQ(catcher.messages.size(), 1);
    EXPECT_TRUE(catcher.messages[0].text.contains("DISABLE_MOUSE_CURSOR")) << catcher.messages[0].text.toStdString();
    // The text ends with a full stop, matching the default error handler below.
    EXPECT_TRUE(catcher.messages[0].text.endsWith('.'));
    EXPECT_EQ(catcher.messages[0].caption, "Ludora");
    EXPECT_EQ(catcher.messages[0].icon, static_cast<int>(QMessageBox::Critical));
    // Unlike the missing-database and not-configured cases, this error shows the window and keeps
    // it running, with the screen untouched.
    EXPECT_FALSE(form.TerminateRequested()) << "the program goes on";
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
    EXPECT_TRUE(dock.Mapped());

    form.close();
    EXPECT_EQ(platform::DisplayMode::Current()->width, 1920);
    EXPECT_TRUE(dock.Mapped());
}

TEST_F(FrmMainTest, CursorStaysForZeroAndNull) {
    // Iterates over a configured 0 and a null value; each round uses a fresh exe folder.
    for (const std::optional<qint32> value : {std::optional<qint32>(0), std::optional<qint32>()}) {
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        ConfigRow config;
        config.disableMouseCursor = value;
        MakeDatabase(m_exe + "data.fdb", config, {});
        Start();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        m_form->close();
        m_form.reset();
    }
}

TEST_F(FrmMainTest, DrawsConfiguredColours) {
    const QString roms = RomDir("c");
    MakeFiles(roms, {"game.smc"});
    ConfigRow config;
    config.bgColor = 0x00204080;        // BGR: red 0x80, green 0x40, blue 0x20
    config.titleFontColor = 0x0000FF00; // green
    config.listFontColor = 0x00FF0000;  // blue
    // The list is sorted by name, so Beta is row 1. That row is not the highlighted one, so it
    // shows the plain list font colour.
    MakeDatabase(m_exe + "data.fdb", config, {{"Alpha", "*.smc", "emu", "/", roms}, {"Beta", "", "emu", "/", roms}});
    TFrmMain& form = Start();

    const QColor bg(0x80, 0x40, 0x20);
    // x = 268 lies between the first box's right edge (265) and the second box's left edge (272),
    // so only the window background shows there. The wait covers the time until the window is
    // painted.
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(268, 400) == bg; }, 5000)) << "gap between the boxes shows the window";
    // y = 765 lies in the strip from 761 to 767 below both boxes.
    EXPECT_EQ(ScreenPixel(1020, 765), bg) << "strip below the boxes";
    // The list's geometry is relative to GroupBox2, so it is shifted by the box position; the
    // window sits at 0,0, so these are also screen coordinates.
    const QRect rom = form.lstbxRoms->geometry().translated(form.GroupBox2->pos());
    EXPECT_EQ(ScreenPixel(rom.center().x(), rom.bottom() - 10), bg) << "games list background";
    // The caption is drawn within the top 40 px of the first box.
    EXPECT_TRUE(RegionHasColour(QRect(0, 0, 265, 40), QColor(0, 0xFF, 0))) << "caption font";
    const QRect sys = form.lkplstbxSystems->geometry().translated(form.GroupBox1->pos());
    const QRect second = form.lkplstbxSystems->visualItemRect(form.lkplstbxSystems->item(1)).translated(sys.topLeft());
    EXPECT_TRUE(RegionHasColour(second, QColor(0, 0, 0xFF))) << "list font";
}

TEST_F(FrmMainTest, SystemColourValueUsesTheDesktopColour) {
    ConfigRow config;
    config.bgColor = static_cast<qint32>(0xFF00000F); // button face
    MakeDatabase(m_exe + "data.fdb", config, {});
    Start();
    // The expected colour comes from the application palette's active Button role, not from a
    // fixed value.
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    EXPECT_TRUE(WaitFor([&] { return ScreenPixel(268, 400) == face; }, 5000))
        << ScreenPixel(268, 400).name().toStdString();
}

// Three ROM folders for the list tests. alpha mixes extension cases and holds a text file and a
// folder named like a game; as with "Temp/", a trailing slash makes MakeFiles create a folder.
class ListsTest : public FrmMainTest {
protected:
    void SetUp() override {
        FrmMainTest::SetUp();
        m_a = RomDir("alpha");
        m_b = RomDir("beta");
        m_g = RomDir("gamma");
        MakeFiles(m_a, {"b.SFC", "a.smc", "c.7z", "d.txt", "e.smc/"});
        MakeFiles(m_b, {"x.zip"});
        MakeFiles(m_g, {"g.7z"});
    }
    void StartWith(const QList<SystemRow>& systems) {
        MakeDatabase(m_exe + "data.fdb", ConfigRow{}, systems);
        Start();
    }
    // Tests expect Alpha to list a.smc, b.SFC and c.7z: patterns match regardless of case, the
    // stray CRs and the trailing ';' do no harm, d.txt and the e.smc folder are left out, and .7z
    // files come in without a pattern. Every match adds a row, so Beta's x.zip (two patterns) and
    // Gamma's g.7z appear twice.
    QList<SystemRow> ThreeSystems() {
        return {{"Gamma", "*.7z", "emu", "/", m_g},
                {"Alpha", "*.smc\r;*.sfc\r;", "emu", "/", m_a},
                {"Beta", "*.zip;*.*", "emu", "/", m_b}};
    }
    // A key, and then the games it asked for shown.
    void Key(QWidget* w, Qt::Key key) {
        QTest::keyClick(w, key);
        WaitForTheGames();
    }
    // Pending() is empty once no listing is outstanding; the games are only then compared.
    void WaitForTheGames() {
        EXPECT_TRUE(WaitFor([&] { return !m_form->Listing().Pending(); }, 10000)) << "the games never showed";
    }
    QString m_a, m_b, m_g;
};

TEST_F(ListsTest, FirstShowHighlightsFirstSystemAndListsItsGames) {
    StartWith(ThreeSystems());
    TFrmMain& f = *m_form;
    EXPECT_EQ(Items(f.lkplstbxSystems), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(f.lkplstbxSystems->KeyValue(), "Alpha");
    EXPECT_EQ(f.lkplstbxSystems->currentRow(), 0);
    EXPECT_EQ(Items(f.lstbxRoms), (QStringList{"a.smc", "b.SFC", "c.7z"}));
    EXPECT_TRUE(f.lstbxRoms->SelectedTexts().isEmpty());
    EXPECT_TRUE(f.lkplstbxSystems->hasFocus());
    // The working directory becomes the shown system's ROM folder; canonical paths make symlinks
    // in the temp path compare equal.
    EXPECT_EQ(QDir::currentPath() + "/", QDir(m_a).canonicalPath() + "/");
}

TEST_F(ListsTest, NavigationKeysMoveAndRelist) {
    StartWith(ThreeSystems());
    TFrmMain& f = *m_form;
    auto* list = f.lkplstbxSystems;
    struct Step {
        Qt::Key key;
        QString system;
        QStringList games;
    };
    // Right and Left act like Down and Up, and Down on the last row stays. With three rows, PageUp
    // and PageDown reach the ends. Every key relists, even one that does not move.
    const QList<Step> steps = {
        {Qt::Key_Down, "Beta", {"x.zip", "x.zip"}},
        {Qt::Key_Right, "Gamma", {"g.7z", "g.7z"}},
        {Qt::Key_Down, "Gamma", {"g.7z", "g.7z"}},
        {Qt::Key_Home, "Alpha", {"a.smc", "b.SFC", "c.7z"}},
        {Qt::Key_End, "Gamma", {"g.7z", "g.7z"}},
        {Qt::Key_Left, "Beta", {"x.zip", "x.zip"}},
        {Qt::Key_PageUp, "Alpha", {"a.smc", "b.SFC", "c.7z"}},
        {Qt::Key_PageDown, "Gamma", {"g.7z", "g.7z"}},
        {Qt::Key_Up, "Beta", {"x.zip", "x.zip"}},
    };
    for (const Step& s : steps) {
        Key(list, s.key);
        EXPECT_EQ(list->KeyValue(), s.system) << QTest::toString(s.key);
        // The dataset's current row follows the list highlight.
        EXPECT_EQ(f.qrySystems->FieldByName("DISPLAYNAME").AsString(), s.system);
        EXPECT_EQ(Items(f.lstbxRoms), s.games) << s.system.toStdString();
    }
}

// The first system's games are read before the window shows; a folder that
// changed in between is read again.
TEST_F(ListsTest, GamesReadAheadAreReadAgainWhenTheFolderChangedBeforeTheShow) {
    const struct {
        const char* name;
        std::function<void(const QString&)> change;
        QStringList shown;
    } cases[] = {
        {"unchanged", [](const QString&) {}, {"a.smc", "b.SFC", "c.7z"}},
        {"game added", [](const QString& f) { MakeFiles(f, {"new.sfc"}); }, {"a.smc", "b.SFC", "c.7z", "new.sfc"}},
        {"game removed", [](const QString& f) { QFile::remove(f + "b.SFC"); }, {"a.smc", "c.7z"}},
        {"folder replaced",
         [](const QString& f) {
             QDir(f).removeRecursively();
             QDir().mkpath(f);
             MakeFiles(f, {"z.smc"});
         },
         {"z.smc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_a).removeRecursively();
        QDir().mkpath(m_a);
        MakeFiles(m_a, {"b.SFC", "a.smc", "c.7z", "d.txt"});
        QTemporaryDir exe;
        m_exe = exe.path() + "/";
        MakeDatabase(m_exe + "data.fdb", ConfigRow{}, ThreeSystems());
        // Resets the working directory, which an earlier shown front end moved into a ROM folder,
        // so every case starts from the same place.
        QDir::setCurrent(m_savedCwd);
        MessageCatcher catcher;
        TFrmMain form(m_exe, nullptr, TFrmMain::Takeover::Later);
        // The read ahead finishes first, so the change cannot slip into it.
        ASSERT_TRUE(WaitFor(
            [&] {
                // Pending gives the id of the read ahead, and Finished tells whether it is done.
                // The change below happens only after that, so it has to be noticed at the show.
                const std::optional<quint64> early = form.Listing().Pending();
                return early && form.Listing().Finished(*early);
            },
            10000));
        c.change(m_a);
        form.TakeOverScreen();
        form.showMaximized();
        // Compared right after the show without waiting, so any re-read must be done by then.
        EXPECT_EQ(Items(form.lstbxRoms), c.shown);
        EXPECT_TRUE(catcher.messages.isEmpty());
        form.close();
    }
}

// Up on row 0 does not move, but it still reads the folder again and picks up the new file.
TEST_F(ListsTest, UpOnFirstSystemReadsTheFolderAgain) {
    StartWith(ThreeSystems());
    MakeFiles(m_a, {"new.sfc"});
    Key(m_form->lkplstbxSystems, Qt::Key_Up);
    EXPECT_EQ(m_form->lkplstbxSystems->KeyValue(), "Alpha");
    EXPECT_EQ(Items(m_form->lstbxRoms), (QStringList{"a.smc", "b.SFC", "c.7z", "new.sfc"}));
}

TEST_F(ListsTest, EnterAndEscMoveFocusAndSelection) {
    StartWith(ThreeSystems());
    TFrmMain& f = *m_form;
    Key(f.lkplstbxSystems, Qt::Key_Return);
    EXPECT_TRUE(f.lstbxRoms->hasFocus());
    // Return moves focus to the games and selects the first game, while the system highlight
    // stays.
    ASSERT_EQ(f.lstbxRoms->SelectedTexts().size(), 1);
    EXPECT_EQ(f.lstbxRoms->SelectedTexts()[0], "a.smc");
    EXPECT_EQ(f.lkplstbxSystems->KeyValue(), "Alpha") << "highlight stays";
    Key(f.lstbxRoms, Qt::Key_Down);
    EXPECT_EQ(f.lstbxRoms->SelectedTexts()[0], "b.SFC");
    // Esc returns focus to the systems and clears the game selection.
    Key(f.lstbxRoms, Qt::Key_Escape);
    EXPECT_TRUE(f.lkplstbxSystems->hasFocus());
    EXPECT_TRUE(f.lstbxRoms->SelectedTexts().isEmpty());
    EXPECT_EQ(f.lkplstbxSystems->KeyValue(), "Alpha");
}

TEST_F(ListsTest, TypingJumpsByPrefixAndRestarts) {
    StartWith({{"Beta", "", "emu", "/", m_b},
               {"Bravo", "", "emu", "/", m_b},
               {"Gamma", "", "emu", "/", m_g},
               {"alpha", "", "emu", "/", m_a}});
    auto* list = m_form->lkplstbxSystems;
    // 2000 ms is the default reset pause of the typed text.
    EXPECT_EQ(list->TypedTextTimeout(), 2000) << "the pause users get";
    // Shortened, so the test need not wait the full pause out.
    constexpr int Pause = 300;
    list->SetTypedTextTimeout(Pause);
    // Trace: "b" finds Beta. "bx" matches nothing and the x is dropped. "br" then finds Bravo.
    QTest::keyClicks(list, "b");
    EXPECT_EQ(list->KeyValue(), "Beta");
    QTest::keyClicks(list, "x");
    EXPECT_EQ(list->KeyValue(), "Beta") << "no match changes nothing";
    QTest::keyClicks(list, "r");
    EXPECT_EQ(list->KeyValue(), "Bravo") << "the unmatched character was not kept";
    Key(list, Qt::Key_Backspace);
    QTest::keyClicks(list, "G");
    EXPECT_EQ(list->KeyValue(), "Gamma") << "Backspace restarts the typed text";
    Key(list, Qt::Key_Escape);
    // Uppercase "A" finds "alpha". "ab" matches nothing, and after the pause a lone "b" starts
    // over at Beta.
    QTest::keyClicks(list, "A");
    EXPECT_EQ(list->KeyValue(), "alpha") << "case ignored";
    QTest::keyClicks(list, "b");
    EXPECT_EQ(list->KeyValue(), "alpha") << "'ab' matches nothing";
    QTest::qWait(Pause + 100);
    QTest::keyClicks(list, "b");
    EXPECT_EQ(list->KeyValue(), "Beta") << "typed text restarts after the pause";
    EXPECT_EQ(m_form->qrySystems->FieldByName("ROMFOLDER").AsString(), m_b);
}

TEST_F(ListsTest, GamesListKeysOfAPlainListBox) {
    const QString dir = RomDir("keys");
    MakeFiles(dir, {"alpha.smc", "Beta.smc", "bravo.smc", "delta.smc"});
    StartWith({{"Keys", "*.smc", "emu", "/", dir}});
    TFrmMain& f = *m_form;
    Key(f.lkplstbxSystems, Qt::Key_Return);
    struct Step {
        QString keys; // one character typed, or empty for the key
        Qt::Key key;
        QString selected;
    };
    // Each letter jumps to the next game starting with it, ignoring case and wrapping: from alpha,
    // b finds Beta, B finds bravo, and b wraps back to Beta. An x finds nothing and stays. Left at
    // the top and Right at the bottom stay too.
    const QList<Step> steps = {
        {"", Qt::Key_Right, "Beta.smc"},    {"", Qt::Key_Left, "alpha.smc"},     {"", Qt::Key_Left, "alpha.smc"},
        {"b", Qt::Key_unknown, "Beta.smc"}, {"B", Qt::Key_unknown, "bravo.smc"}, {"b", Qt::Key_unknown, "Beta.smc"},
        {"x", Qt::Key_unknown, "Beta.smc"}, {"", Qt::Key_End, "delta.smc"},      {"", Qt::Key_Right, "delta.smc"},
    };
    for (const Step& s : steps) {
        if (s.keys.isEmpty())
            Key(f.lstbxRoms, s.key);
        else
            QTest::keyClicks(f.lstbxRoms, s.keys);
        ASSERT_EQ(f.lstbxRoms->SelectedTexts().size(), 1);
        EXPECT_EQ(f.lstbxRoms->SelectedTexts()[0], s.selected) << s.keys.toStdString() << " " << s.key;
    }
    // Quick typing is still one jump per character, not a prefix search.
    Key(f.lstbxRoms, Qt::Key_Home);
    // From alpha, "b" goes to Beta.smc and then "d" to delta.smc, rather than searching for the
    // prefix "bd".
    QTest::keyClicks(f.lstbxRoms, "bd");
    EXPECT_EQ(f.lstbxRoms->SelectedTexts()[0], "delta.smc");
    EXPECT_FALSE(EmulatorRunning) << "selecting starts nothing";
}

TEST_F(ListsTest, EqualNamesAreAllReachable) {
    StartWith(
        {{"Same", "*.smc", "emu", "/", m_a}, {"Same", "*.zip", "emu", "/", m_b}, {"Same", "*.7z", "emu", "/", m_g}});
    // Equal names come in no defined order; every row must be reached once.
    auto* list = m_form->lkplstbxSystems;
    // Starts with the first row's games, which are shown before any key.
    QList<QStringList> seen{Items(m_form->lstbxRoms)};
    EXPECT_EQ(list->currentRow(), 0);
    for (int row = 1; row < 3; ++row) {
        Key(list, Qt::Key_Down);
        EXPECT_EQ(list->currentRow(), row);
        EXPECT_EQ(list->selectedItems().size(), 1);
        seen.append(Items(m_form->lstbxRoms));
    }
    // Sorting makes the comparison independent of the order in which equal names come.
    std::sort(seen.begin(), seen.end());
    // With only "*.smc" for alpha, b.SFC is left out and c.7z still comes in.
    EXPECT_EQ(seen, (QList<QStringList>{{"a.smc", "c.7z"}, {"g.7z", "g.7z"}, {"x.zip"}}));
}

TEST_F(ListsTest, MouseClickSelectsAndFocuses) {
    StartWith(ThreeSystems());
    TFrmMain& f = *m_form;
    // Focus is put on the games first, so the click has to bring it back to the systems.
    f.lstbxRoms->setFocus();
    auto* list = f.lkplstbxSystems;
    // Clicks the centre of row 2, Gamma, in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    WaitForTheGames();
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->KeyValue(), "Gamma");
    EXPECT_EQ(Items(f.lstbxRoms), (QStringList{"g.7z", "g.7z"}));
}

TEST_F(ListsTest, MissingRomFolderKeepsPreviousGames) {
    StartWith({{"Alpha", "*.smc", "emu", "/", m_a}, {"Broken", "*.smc", "emu", "/", "/nonexistent/roms/"}});
    const QString cwd = QDir::currentPath();
    MessageCatcher catcher;
    Key(m_form->lkplstbxSystems, Qt::Key_Down);
    ASSERT_EQ(catcher.messages.size(), 1);
    EXPECT_EQ(catcher.messages[0].text, "Error getting ROMs from /nonexistent/roms/");
    EXPECT_EQ(catcher.messages[0].caption, "Error");
    // Alpha's games with only "*.smc" stay shown after Broken fails.
    EXPECT_EQ(Items(m_form->lstbxRoms), (QStringList{"a.smc", "c.7z"}));
    EXPECT_EQ(m_form->lkplstbxSystems->KeyValue(), "Broken");
    EXPECT_EQ(QDir::currentPath(), cwd);
    // Down on the last row does not move, but it reads the missing folder again and shows the
    // error a second time.
    Key(m_form->lkplstbxSystems, Qt::Key_Down);
    EXPECT_EQ(catcher.messages.size(), 2) << "shown again on every key";
}

// Keys sent as one burst arrive while the games list is still being built.
TEST_F(ListsTest, KeysDuringARebuildMoveOnAndOnlyTheLandedSystemIsReported) {
    // 10000 files make B's listing slow, so the burst's keys arrive while it is still being built.
    const QString big = RomDir("big");
    QStringList many;
    for (int i = 0; i < 10000; ++i)
        many << QString("game %1.smc").arg(i);
    MakeFiles(big, many);
    MakeFiles(RomDir("delta"), {"d1.smc", "d2.smc"});
    StartWith({{"A", "*.smc", "emu", "/", m_a},
               {"B", "*.smc", "emu", "/", big},
               {"C", "*.smc", "emu", "/", "/nonexistent/c/"},
               {"D", "*.smc", "emu", "/", RomDir("delta")},
               {"E", "*.smc", "emu", "/", "/nonexistent/e/"}});
    TFrmMain& f = *m_form;
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &f; }, 5000));
    struct Burst {
        QList<unsigned long> keys; // each starts on B, the slow one
        QString system;
        QStringList errors;
    };
    // From A, three Downs pass B and C and land on D, so no error is shown for C. Esc then 'b'
    // returns to B: three Downs pass C and D to E, and only E's error is shown; one Down lands on
    // C and shows C's error.
    const QList<Burst> bursts = {
        {{XK_Down, XK_Down, XK_Down}, "D", {}},
        {{XK_Escape, XK_b, XK_Down, XK_Down, XK_Down}, "E", {"Error getting ROMs from /nonexistent/e/"}},
        {{XK_Escape, XK_b, XK_Down}, "C", {"Error getting ROMs from /nonexistent/c/"}},
    };
    for (const Burst& b : bursts) {
        MessageCatcher catcher;
        ASSERT_TRUE(SendKeyBurst(b.keys));
        EXPECT_TRUE(WaitFor([&] { return f.lkplstbxSystems->KeyValue() == b.system; }, 10000))
            << b.system.toStdString();
        // Every listing the burst asked for has been read and shown, errors included.
        EXPECT_TRUE(WaitFor([&] { return !f.Listing().Pending(); }, 10000));
        QStringList errors;
        for (const auto& m : catcher.messages)
            errors << m.text;
        EXPECT_EQ(errors, b.errors) << b.system.toStdString();
        EXPECT_EQ(f.qrySystems->FieldByName("DISPLAYNAME").AsString(), b.system);
        // A failed folder keeps what was shown last: the games of D.
        EXPECT_EQ(Items(f.lstbxRoms), (QStringList{"d1.smc", "d2.smc"})) << b.system.toStdString();
    }
}

TEST_F(ListsTest, FolderChangedBetweenVisitsIsReadAgain) {
    StartWith(ThreeSystems());
    TFrmMain& f = *m_form;
    Key(f.lkplstbxSystems, Qt::Key_Down);
    ASSERT_EQ(Items(f.lstbxRoms), (QStringList{"x.zip", "x.zip"}));
    QFile::remove(m_a + "a.smc");
    MakeFiles(m_a, {"new.smc"});
    // Up reads the changed folder again, so the removed game is gone and the new one is shown.
    Key(f.lkplstbxSystems, Qt::Key_Up);
    EXPECT_EQ(Items(f.lstbxRoms), (QStringList{"b.SFC", "c.7z", "new.smc"}));

    MakeFiles(m_a, {"newer.sfc"});
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &f; }, 5000));
    // The burst leaves and returns to Alpha while listings are still running; the last listing
    // must still see newer.sfc, added before the burst.
    ASSERT_TRUE(SendKeyBurst({XK_Down, XK_Down, XK_Up, XK_Up}));
    EXPECT_TRUE(WaitFor(
        [&] {
            return Items(f.lstbxRoms) == QStringList{"b.SFC", "c.7z", "new.smc", "newer.sfc"};
        },
        10000))
        << Items(f.lstbxRoms).join(", ").toStdString();
    EXPECT_EQ(f.lkplstbxSystems->KeyValue(), "Alpha");
}

// A close (the joystick's close button, a signal) that comes while a listing
// runs is not put off; the listing asked for is shown first, its error
// included, and nothing reads the database after it closed.
TEST_F(ListsTest, CloseDuringAListingClosesOnceTheListingIsShown) {
    const QString missing = m_exe + "no such folder/";
    StartWith({{"Alpha", "*.smc", "emu", "/", m_a}, {"Beta", "*.smc", "emu", "/", missing}});
    MessageCatcher catcher;
    TFrmMain& f = *m_form;
    // No wait here, so the listing for Beta is still under way when the close comes.
    QTest::keyClick(f.lkplstbxSystems, Qt::Key_Down);
    ASSERT_TRUE(f.Listing().Pending()) << "no listing under way";
    // close() returning true means the close was accepted at once, not refused.
    EXPECT_TRUE(f.close()) << "the close was put off";
    EXPECT_FALSE(f.isVisible());
    ASSERT_EQ(catcher.messages.size(), 1);
    EXPECT_EQ(catcher.messages[0].text.toStdString(), ("Error getting ROMs from " + missing).toStdString());
    EXPECT_FALSE(f.DB.Connected());
    // No second error box appears within 200 ms, so no listing runs again after the close.
    EXPECT_TRUE(HoldsFor([&] { return catcher.messages.size() == 1; }, 200)) << "shown again after the close";
}

// The games list draws its rows itself, for speed: they must look exactly as
// the style draws them, selected, focused and cut short alike.
TEST_F(ListsTest, GameRowsLookAsTheStyleDrawsThem) {
    StartWith(ThreeSystems());
    // Added after the start; Up on the first system reads Alpha again and shows it.
    MakeFiles(m_a,
              {"a very long name of a game that cannot fit into the games list at all, not even close (U) [!].smc"});
    TFrmMain& f = *m_form;
    // Up reads Alpha again, Return selects the first game with focus, and Down moves to row 1. The
    // grab then shows the selected, focused and elided rows together.
    Key(f.lkplstbxSystems, Qt::Key_Up);
    Key(f.lkplstbxSystems, Qt::Key_Return);
    Key(f.lstbxRoms, Qt::Key_Down);
    ASSERT_TRUE(f.lstbxRoms->hasFocus());
    ASSERT_EQ(f.lstbxRoms->currentRow(), 1);
    QCoreApplication::processEvents();
    const QImage ours = f.lstbxRoms->grab().toImage();

    // The reference delegate keeps the style's own drawing and width, with the row height fixed at
    // 25 to match the list's rows.
    class StyleRows : public QStyledItemDelegate {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
            return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 25);
        }
    };
    // The view does not own its delegates. The own delegate is put back before the local one is
    // destroyed, so the list never keeps a pointer to a dead delegate.
    QAbstractItemDelegate* own = f.lstbxRoms->itemDelegate();
    StyleRows style;
    f.lstbxRoms->setItemDelegate(&style);
    QCoreApplication::processEvents();
    const QImage styles = f.lstbxRoms->grab().toImage();
    f.lstbxRoms->setItemDelegate(own);
    // The two grabs must be identical pixel for pixel.
    EXPECT_EQ(ours, styles);
}

// With no systems, both lists stay empty. Keys must not fail, Return starts no emulator, focus
// still moves both ways, and no message appears.
TEST_F(ListsTest, NoSystemsLeavesBothListsEmpty) {
    MessageCatcher catcher;
    StartWith({});
    TFrmMain& f = *m_form;
    EXPECT_EQ(f.lkplstbxSystems->count(), 0);
    EXPECT_EQ(f.lstbxRoms->count(), 0);
    Key(f.lkplstbxSystems, Qt::Key_Down);
    Key(f.lkplstbxSystems, Qt::Key_Return);
    EXPECT_TRUE(f.lstbxRoms->hasFocus());
    Key(f.lstbxRoms, Qt::Key_Return);
    EXPECT_FALSE(EmulatorRunning);
    Key(f.lstbxRoms, Qt::Key_Escape);
    EXPECT_TRUE(f.lkplstbxSystems->hasFocus());
    EXPECT_TRUE(catcher.messages.isEmpty());
}

// An exception that leaves an event handler is shown and the program goes on.
class Thrower : public QObject {
public:
    QString message;
    // Throws only for QEvent::User, with the text set in message; every other event goes to
    // QObject.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error(message.toStdString());
        return QObject::event(e);
    }
};

// The splash's picture fills the panel inside its two bevels, with the
// labels' text over it at the places of the form's layout.
TEST(Splash, PictureAndLabelsInsideTheBevels) {
    TFrmSplash splash;
    // 404x304 is the 400x300 picture plus a 2 px border on each side.
    EXPECT_EQ(splash.size(), QSize(404, 304));
    const QImage shown = splash.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(404, 304));

    QImage expected = ludora::SplashArtPicture.Image().convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&expected);
        // The label positions are in form coordinates; subtracting 2 for the border gives picture
        // coordinates in the expected image.
        p.drawImage(QPoint(333 - 2, 182 - 2), ludora::SplashArtVersion.Image());
        p.drawImage(QPoint(57 - 2, 287 - 2), ludora::SplashArtCredits.Image());
    }
    EXPECT_EQ(shown.copy(2, 2, 400, 300), expected) << "picture at 2,2 with the labels over it";
    EXPECT_EQ(ludora::SplashArtCredits.width, 291);

    // Raised outside, sunken inside: light then dark at the top left, the
    // other way round at the bottom right.
    const auto grey = [&](int x, int y) { return qGray(shown.pixel(x, y)); };
    // The outer top-left pixel is lighter than the inner one, and the outer bottom-right pixel
    // darker.
    EXPECT_GT(grey(0, 0), grey(1, 1));
    EXPECT_LT(grey(403, 303), grey(402, 302));
}

TEST(DefaultErrorHandler, ShowsMessageWithFullStopAndGoesOn) {
    const struct {
        QString thrown;
        QString shown;
    } cases[] = {{"Something failed", "Something failed."}, {"Already a sentence.", "Already a sentence."}};
    for (const auto& c : cases) {
        Thrower thrower;
        thrower.message = c.thrown;
        MessageCatcher catcher;
        // The exception is raised while WaitFor runs the event loop, and it must end in a message
        // box instead of stopping the program.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        ASSERT_TRUE(WaitFor([&] { return !catcher.messages.isEmpty(); }, 5000));
        EXPECT_EQ(catcher.messages[0].text, c.shown);
        EXPECT_EQ(catcher.messages[0].caption, "Ludora");
        EXPECT_EQ(catcher.messages[0].icon, static_cast<int>(QMessageBox::Critical));
    }
}

} // namespace

// Runs every test on an Xvfb screen of 1920x1200, to which 1024x768 and 800x600 modes are added
// for the mode switches. QT_QPA_PLATFORM is set before the Application is built, so Qt uses the X
// server. The title set here is the caption the error box tests expect.
int main(int argc, char** argv) {
    return RunTestsOnXvfb(argc, argv, 1920, 1200, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        AddOutputMode(1024, 768, 60);
        AddOutputMode(800, 600, 60);
        ludora::widgets::Application app(argc, argv);
        app.SetTitle("Ludora");
        return RUN_ALL_TESTS();
    });
}
