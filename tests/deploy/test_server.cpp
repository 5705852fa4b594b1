// Both programs on a database served by a real Firebird server, and the
// setting that names it.
#include "tests/support/FirebirdServer.h"
#include "tests/support/FormFixture.h"
#include "tests/support/FrontEndFixture.h"

#include "configmanager/uFrmMain.h"
#include "dbcontrols/DBEdit.h"
#include "dbcontrols/DBLookupListBox.h"
#include "frontend/uFrmMain.h"
#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbError.h"
#include "shared/DbStatement.h"
#include "platform/ProcessWindows.h"
#include "tests/support/TestEmuLog.h"
#include "widgets/ListBox.h"
#include "tests/support/TestMain.h"
#include "tests/support/X11Windows.h"
#include "tests/support/XRandrModes.h"
#include "widgets/Application.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <X11/Xlib.h>

#include <csignal>
#include <ibase.h>
#include <memory>

using namespace ludora;
using namespace ludora::test;

namespace {

// Tests both programs, the front end TFrmMain and the Config Manager config::TFrmMain, and also
// ludora-dbtool, against a database served by a real Firebird server that the fixture starts with
// ServerPassword. ServerTest points LUDORA_DATABASE at the server's name for data.fdb and sets
// ISC_PASSWORD for the whole test through ScopedEnv objects. Each ScopedEnv restores the old value
// when destroyed, so nested scopes stack. Front ends are either built in-process through Start or
// launched from the install folder through RunFrontEnd, and TearDown kills any still running. main
// gives the run its own FIREBIRD_LOCK folder and an Xvfb display with an added 1024x768 mode.
const QString BinDir = QStringLiteral(LUDORA_BIN_DIR);
const QString ServerPassword = QStringLiteral("cabinet-7");
// The front end's open-error message starts with this prefix; the tests check that the server's
// own text follows it.
const QString OpenErrorPrefix = QStringLiteral("Error opening configuration file (DATA.FDB): ");

// Returns the text of each item in row order.
QStringList Items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Connects with whatever ISC_USER and ISC_PASSWORD hold at the moment of the call. A failed open
// or query throws, which CanRead and the login tests rely on. Sorting by DISPLAYNAME makes
// comparisons independent of IDs.
QStringList SystemNames(const QString& database) {
    Database db;
    db.SetDatabaseName(database);
    db.Open();
    DataSet query(db);
    query.SetSelectSql(QStringLiteral("select DISPLAYNAME from SYSTEMS order by DISPLAYNAME"));
    query.Open();
    QStringList names;
    for (query.First(); !query.Eof(); query.Next())
        names << query.FieldByName(QStringLiteral("DISPLAYNAME")).AsString();
    db.Close();
    return names;
}

// Sets an environment variable for one scope; restores what was there.
class ScopedEnv {
public:
    // The old value is captured before Set runs. nullopt means "unset", which differs from a set
    // but empty value; the "empty" setting case relies on that difference.
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : m_name(name), m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        Set(value);
    }
    // On destruction the captured value is put back, or the variable is removed if it was unset
    // before.
    ~ScopedEnv() { Set(m_old); }
    // A copy would restore the old value a second time, so copying is disabled.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A front-end window built the way the program builds it, for an install
// folder that holds no data.fdb unless the test puts one there.
class FrontEndTest : public FrontEndFixture {
protected:
    // Message boxes are caught by a MessageCatcher the caller holds.
    TFrmMain& Start() {
        // m_form belongs to the fixture; tests close it and reset m_form before calling Start
        // again.
        ShowFrontEnd();
        return *m_form;
    }
};

class ServerTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // If the server failed to start, the test stops with the server's own error.
        ASSERT_TRUE(m_server.Running()) << qPrintable(m_server.Error());
        // m_name is the server's database name for data.fdb in its data folder, not a local file
        // path.
        m_name = m_server.DatabaseName(m_server.DataFolder() + "/data.fdb");
        // The emplaced ScopedEnvs live as long as the fixture, so both variables hold through
        // TearDown; a test that needs different values nests its own ScopedEnv.
        m_database.emplace("LUDORA_DATABASE", m_name.toUtf8());
        m_password.emplace("ISC_PASSWORD", ServerPassword.toUtf8());
    }
    void TearDown() override {
        // Any front end still running is killed and given up to 5 seconds to exit, so none
        // outlives the test.
        for (auto& p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        FrontEndTest::TearDown();
    }

    // The installed front end, started on its own guard folder.
    QProcess& RunFrontEnd(const QString& runtimeDir) {
        // The installed binary is copied beside the install folder once; later calls in the same
        // test reuse the copy.
        if (!QFile::exists(m_exe + "Ludora")) {
            EXPECT_TRUE(QFile::copy(BinDir + "/Ludora", m_exe + "Ludora"));
        }
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each process gets its own runtime folder, which is where its guard lives.
        env.insert("XDG_RUNTIME_DIR", runtimeDir);
        p->setProcessEnvironment(env);
        p->setProgram(m_exe + "Ludora");
        p->start();
        EXPECT_TRUE(p->waitForStarted(5000));
        // Processes are held by unique_ptr, so the returned reference stays valid as the vector
        // grows.
        m_processes.push_back(std::move(p));
        return *m_processes.back();
    }

    // m_server is built with the password before SetUp runs. Being declared first, it is destroyed
    // last, after the environment has been restored.
    FirebirdServer m_server{ServerPassword};
    QString m_name;
    std::optional<ScopedEnv> m_database;
    std::optional<ScopedEnv> m_password;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(ServerTest, DbtoolCreatesTheSchemaOnTheServerAndNeverOverwrites) {
    QTemporaryDir roms;
    // The lambda runs the same create command each time it is called, so its second call tries to
    // overwrite the database.
    auto dbtool = [&] {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(BinDir + "/ludora-dbtool", {"create", m_name, "--demo", roms.path(), "--emulator", "emu", "--width",
                                               "1024", "--height", "768"});
        EXPECT_TRUE(tool.waitForFinished(60000));
        return std::make_pair(tool.exitCode(), QString::fromUtf8(tool.readAll()));
    };
    const auto [created, createOutput] = dbtool();
    ASSERT_EQ(created, 0) << qPrintable(createOutput);
    // The tool is given the server's name, yet the file appears in the server's data folder.
    EXPECT_TRUE(QFile::exists(m_server.DataFolder() + "/data.fdb")) << "made by the server, in its folder";
    EXPECT_EQ(SystemNames(m_name), QStringList{"Demo System"});

    const auto [again, againOutput] = dbtool();
    // The second create fails and the demo row is still the only one.
    EXPECT_NE(again, 0);
    EXPECT_EQ(SystemNames(m_name), QStringList{"Demo System"}) << qPrintable(againOutput);
}

TEST_F(ServerTest, FrontEndListsTheSystemsOfTheServerDatabase) {
    // Beta is inserted first; the list still shows Alpha first, sorted by name.
    MakeDatabase(m_name, ConfigRow{}, {{"Beta", "*.b", "emu", "/", "/"}, {"Alpha", "*.a", "emu", "/", "/"}});
    MessageCatcher catcher;
    TFrmMain& form = Start();
    // value(0) yields a default message when the list is empty, so the failure text can always be
    // formed.
    EXPECT_TRUE(catcher.messages.isEmpty()) << qPrintable(catcher.messages.value(0).text);
    EXPECT_FALSE(form.TerminateRequested());
    EXPECT_EQ(Items(form.lkplstbxSystems), (QStringList{"Alpha", "Beta"}));
}

TEST_F(ServerTest, FrontEndCannotWriteToTheSharedDatabase) {
    MakeDatabase(m_name, ConfigRow{}, {{"Alpha", "*.a", "emu", "/", "/"}});
    MessageCatcher catcher;
    TFrmMain& form = Start();
    ASSERT_TRUE(form.DB.Connected());
    // Both the insert and the update fail with DbError on the front end's own connection.
    EXPECT_THROW(DbStatement(form.DB, "insert into SYSTEMS (ID, DISPLAYNAME) values (99, 'Stray')").Run({}), DbError);
    EXPECT_THROW(DbStatement(form.DB, "update CONFIG set WIDTH = 1").Run({}), DbError);
    form.close();
    // The form is released before the read-back, so only committed data is seen.
    m_form.reset();
    EXPECT_EQ(SystemNames(m_name), QStringList{"Alpha"});
}

TEST_F(ServerTest, TwoFrontEndsShareTheDatabaseAndALaterOneSeesNewRows) {
    MakeDatabase(m_name, ConfigRow{}, {{"Alpha", "*.a", "emu", "/", "/"}});
    QTemporaryDir runtimeA, runtimeB;
    // One after the other, so each knows which mode it took the screen from.
    QProcess& a = RunFrontEnd(runtimeA.path());
    EXPECT_TRUE(WaitFor([&] { return HasWindow(a.processId(), "Ludora - Quillmere"); }, 30000));
    QProcess& b = RunFrontEnd(runtimeB.path());
    for (QProcess* p : {&a, &b}) {
        EXPECT_TRUE(WaitFor([&] { return HasWindow(p->processId(), "Ludora - Quillmere"); }, 30000));
        // Neither process may show a window titled Error.
        EXPECT_FALSE(HasWindow(p->processId(), "Error"));
    }

    // A writer commits while both front ends hold the database open.
    {
        // A separate connection, made with the fixture's credentials, inserts a row. Its ID comes
        // from GEN_SYSTEMS through the generator set on the data set.
        Database db;
        db.SetDatabaseName(m_name);
        db.Open();
        DataSet systems(db);
        systems.SetSelectSql("select * from SYSTEMS order by DISPLAYNAME");
        systems.SetInsertSql("insert into SYSTEMS (ID, DISPLAYNAME) values (:ID, :DISPLAYNAME)");
        systems.SetGenerator("ID", "GEN_SYSTEMS", 1);
        systems.Open();
        systems.Insert();
        systems.FieldByName("DISPLAYNAME").SetAsString("Added Meanwhile");
        ASSERT_NO_THROW(systems.Post());
        ASSERT_NO_THROW(db.Close());
    }
    // Both front ends keep running while another connection commits.
    EXPECT_EQ(a.state(), QProcess::Running);
    EXPECT_EQ(b.state(), QProcess::Running);

    MessageCatcher catcher;
    TFrmMain& later = Start();
    // A front end started after the commit lists the new row, sorted before Alpha.
    EXPECT_EQ(Items(later.lkplstbxSystems), (QStringList{"Added Meanwhile", "Alpha"}));

    // Three takeovers of one screen: undone latest first, so the owner's mode
    // is what remains.
    m_form->close();
    m_form.reset();
    // The in-process form is closed first, then b, then a: the reverse of the order they started.
    for (QProcess* p : {&b, &a}) {
        p->terminate();
        EXPECT_TRUE(p->waitForFinished(15000));
        // NormalExit shows that the process exited by itself rather than being killed by the
        // signal.
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        // The clean shutdown a SIGTERM asks for; closing commits nothing that could fail.
        EXPECT_EQ(p->exitCode(), 128 + SIGTERM);
    }
}

TEST_F(ServerTest, ConfigManagerSaveIsSeenByAFrontEndStartedAfterwards) {
    MakeDatabase(m_name, ConfigRow{}, {{"Alpha", "*.a", "emu", "/", "/"}});
    MessageCatcher catcher;
    config::TFrmMain manager(m_exe);
    manager.show();
    ASSERT_FALSE(manager.TerminateRequested());
    // The edit's text is replaced by keystrokes; Button4Click then saves it.
    manager.DBEdit1->setFocus(Qt::TabFocusReason);
    manager.DBEdit1->selectAll();
    QTest::keyClick(manager.DBEdit1, Qt::Key_Delete);
    QTest::keyClicks(manager.DBEdit1, "800");
    manager.Button4Click();
    // The result is reported in a message box, which the catcher records.
    ASSERT_TRUE(WaitFor([&] { return !catcher.messages.isEmpty(); }, 5000));
    EXPECT_EQ(catcher.messages[0].text, "Configuration saved successfully!");

    // The Config Manager is still open: nothing waits for its close.
    TFrmMain& later = Start();
    // A front end started while the manager is still open already sees 800, so the save was
    // committed as it was made.
    EXPECT_EQ(later.qryConfig->FieldByName("WIDTH").AsInteger(), 800);
    manager.close();
}

// The server went away and came back: the Config Manager's connection is
// gone for good, a failed save says so plainly, and the close says nothing more.
TEST_F(ServerTest, SaveAfterTheServerCameBackSaysARestartIsNeeded) {
    MakeDatabase(m_name, ConfigRow{}, {});
    MessageCatcher catcher;
    config::TFrmMain manager(m_exe);
    manager.show();
    ASSERT_FALSE(manager.TerminateRequested());
    // The restart falls between the manager's open and its save, which breaks the manager's
    // connection.
    ASSERT_TRUE(m_server.Restart()) << qPrintable(m_server.Error());
    manager.Button4Click();
    ASSERT_TRUE(WaitFor([&] { return !catcher.messages.isEmpty(); }, 10000));
    const QString text = catcher.messages[0].text;
    EXPECT_TRUE(text.startsWith("Failed to save configuration: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Close the Config Manager and start it again")) << text.toStdString();
    // Closing as told: every change was committed when made, so the gone
    // connection has nothing left to lose and is not reported again.
    manager.close();
    EXPECT_FALSE(manager.isVisible());
    // Exactly one message in total: closing after the failed save reports nothing further.
    ASSERT_EQ(catcher.messages.size(), 1) << catcher.messages.last().text.toStdString();
}

TEST_F(ServerTest, OpenErrorsShowTheServersOwnText) {
    MakeDatabase(m_name, ConfigRow{}, {});
    const struct {
        const char* what;
        QString database;
        QString password;
        bool serverDown;
        QString serverText;
    } cases[] = {
        {"wrong password", m_name, "not-it", false, "Your user name and password are not defined"},
        {"unknown database", m_server.DatabaseName(m_server.DataFolder() + "/none.fdb"), ServerPassword, false,
         "No such file or directory"},
        {"server down", m_name, ServerPassword, true, "Unable to complete network request to host"},
    };
    // Order matters: "server down" comes last because nothing in the loop restarts the server.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // These ScopedEnvs are rebuilt each time round, so every case restores both variables
        // before the next one starts.
        ScopedEnv database("LUDORA_DATABASE", c.database.toUtf8());
        ScopedEnv password("ISC_PASSWORD", c.password.toUtf8());
        if (c.serverDown)
            m_server.Stop();
        MessageCatcher catcher;
        TFrmMain& form = Start();
        // Each failed open makes the front end ask to terminate after one Error message.
        EXPECT_TRUE(form.TerminateRequested());
        ASSERT_EQ(catcher.messages.size(), 1);
        EXPECT_EQ(catcher.messages[0].caption, "Error");
        EXPECT_TRUE(catcher.messages[0].text.startsWith(OpenErrorPrefix)) << qPrintable(catcher.messages[0].text);
        EXPECT_TRUE(catcher.messages[0].text.contains(c.serverText)) << qPrintable(catcher.messages[0].text);
        m_form->close();
        m_form.reset();
    }
}

// Without the setting, or with it empty, data.fdb beside the program is
// opened; a plain path goes to the embedded engine like that file does.
TEST_F(FrontEndTest, SettingPicksTheDatabaseAndUnsetKeepsDataFdbBesideTheProgram) {
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath("other.fdb");
    // data.fdb beside the program and other.fdb elsewhere carry different system names, so the
    // list shows which file was opened.
    MakeDatabase(m_exe + "data.fdb", ConfigRow{}, {{"Beside", "*.a", "emu", "/", "/"}});
    MakeDatabase(other, ConfigRow{}, {{"Elsewhere", "*.a", "emu", "/", "/"}});
    const struct {
        const char* what;
        std::optional<QByteArray> setting;
        QString shown;
    } cases[] = {
        {"unset", std::nullopt, "Beside"},
        {"empty", QByteArray(), "Beside"},
        {"plain path", QFile::encodeName(other), "Elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // nullopt removes the variable; an empty QByteArray sets it to the empty string.
        ScopedEnv setting("LUDORA_DATABASE", c.setting);
        MessageCatcher catcher;
        TFrmMain& form = Start();
        EXPECT_TRUE(catcher.messages.isEmpty()) << qPrintable(catcher.messages.value(0).text);
        EXPECT_EQ(Items(form.lkplstbxSystems), QStringList{c.shown});
        m_form->close();
        m_form.reset();
    }
}

// Runs ludora-dbtool with input on its standard input; its exit code and all it printed.
std::pair<int, QString> RunDbtool(const QStringList& args, const QByteArray& input = {}) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(BinDir + "/ludora-dbtool", args);
    tool.write(input);
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(60000));
    // A crash yields -1 rather than a meaningless exit code.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, QString::fromUtf8(tool.readAll())};
}

TEST_F(ServerTest, ReaderLoginIsMadeOnlyOnAServerAndNeverTakesItsPasswordFromTheCommandLine) {
    MakeDatabase(m_name, ConfigRow{}, {});
    // A file path rather than the server's name uses the embedded engine, where the reader command
    // refuses to run.
    const auto [embedded, embeddedOutput] = RunDbtool({"reader", m_server.DataFolder() + "/data.fdb", "cabinet"}, "x\n");
    EXPECT_NE(embedded, 0);
    EXPECT_TRUE(embeddedOutput.contains("only on a server")) << qPrintable(embeddedOutput);
    // The refusal is a single line of output.
    EXPECT_EQ(embeddedOutput.count('\n'), 1) << qPrintable(embeddedOutput);

    const struct {
        const char* what;
        QStringList args;
        QByteArray input;
    } refused[] = {
        {"no password", {"reader", m_name, "cabinet"}, ""},
        {"password as an argument", {"reader", m_name, "cabinet", "secret"}, "secret\n"},
        {"name that is SQL", {"reader", m_name, "x password 'y'; grant"}, "secret\n"},
    };
    // Each refused run is checked only for a nonzero exit; the read-back below checks that none of
    // them made a login.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const auto [code, output] = RunDbtool(c.args, c.input);
        EXPECT_NE(code, 0) << qPrintable(output);
    }
    // None of them made the login.
    ScopedEnv user("ISC_USER", QByteArray("cabinet"));
    ScopedEnv password("ISC_PASSWORD", QByteArray("secret"));
    // No "cabinet" login with that password exists, so connecting throws.
    EXPECT_ANY_THROW(SystemNames(m_name));
}

// Whether user may sign in with password and read the configuration.
bool CanRead(const QString& database, const QByteArray& user, const QByteArray& password) {
    // Both variables are restored when the function returns, whichever branch it takes.
    ScopedEnv u("ISC_USER", user);
    ScopedEnv p("ISC_PASSWORD", password);
    try {
        SystemNames(database);
        return true;
    } catch (const DbError&) {
        // Only DbError is treated as "cannot read"; any other exception propagates.
        return false;
    }
}

// Runs statements as the server's administrator.
void AsAdministrator(const QString& database, const QStringList& statements) {
    ScopedEnv user("ISC_USER", QByteArray("SYSDBA"));
    ScopedEnv password("ISC_PASSWORD", ServerPassword.toUtf8());
    RunStatements(database, statements);
}

// The administrator is never made a reader (that would set its password),
// nor is an account that exists unless asked for by name: its rights go.
TEST_F(ServerTest, ReaderRefusesTheAdministratorAndAnExistingAccountUnlessAsked) {
    MakeDatabase(m_name, ConfigRow{}, {{"Alpha", "*.a", "emu", "/", "/"}});
    // BOSS gets the admin role and EDITOR holds rights directly, through the WRITERS role, with
    // grant option and through RDB$ADMIN; MAKER may create databases.
    AsAdministrator(m_name,
                    {"create user BOSS password 'boss-1' grant admin role", "grant select on CONFIG to user BOSS",
                     "grant select on SYSTEMS to user BOSS", "create user EDITOR password 'editor-1'",
                     "create role WRITERS", "grant all on CONFIG to role WRITERS", "grant WRITERS to user EDITOR",
                     "grant all on CONFIG to user EDITOR with grant option", "grant all on SYSTEMS to user EDITOR",
                     "grant RDB$ADMIN to user EDITOR", "create user MAKER password 'maker-1'",
                     "grant create database to user MAKER"});
    // A database of MAKER's own.
    const QString own = m_server.DatabaseName(m_server.DataFolder() + "/own.fdb");
    {
        // As MAKER, so that MAKER owns own.fdb.
        ScopedEnv user("ISC_USER", QByteArray("MAKER"));
        ScopedEnv password("ISC_PASSWORD", QByteArray("maker-1"));
        const auto [made, madeOutput] = RunDbtool({"create", own});
        ASSERT_EQ(made, 0) << qPrintable(madeOutput);
    }
    const struct {
        const char* what;
        QStringList args;
        const char* why;
    } refused[] = {
        {"the administrator", {"reader", m_name, "SYSDBA"}, "administrator"},
        {"the administrator in lower case", {"reader", m_name, "sysdba", "--existing"}, "administrator"},
        {"an administrator by the server's word", {"reader", m_name, "boss", "--existing"}, "administrator"},
        {"the database's owner", {"reader", own, "maker", "--existing"}, "owns"},
        {"an existing account not asked for", {"reader", m_name, "editor"}, "add --existing"},
        {"an unknown option", {"reader", m_name, "editor", "--force"}, "unknown option --force"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        // The piped text would be the new password if the tool accepted the run.
        const auto [code, output] = RunDbtool(c.args, "taken-over\n");
        EXPECT_NE(code, 0) << qPrintable(output);
        EXPECT_TRUE(output.contains(c.why)) << qPrintable(output);
        EXPECT_FALSE(output.contains("may now read")) << qPrintable(output);
    }
    // Every refused run left each account's password as it was.
    EXPECT_TRUE(CanRead(m_name, "SYSDBA", ServerPassword.toUtf8())) << "its password is as it was";
    EXPECT_TRUE(CanRead(m_name, "BOSS", "boss-1"));
    EXPECT_TRUE(CanRead(m_name, "EDITOR", "editor-1"));
    EXPECT_TRUE(CanRead(own, "MAKER", "maker-1"));

    // Asked for: every right it had goes, its roles too, and the tool says
    // what is left.
    const auto [code, output] = RunDbtool({"reader", m_name, "editor", "--existing"}, "reader-2\n");
    ASSERT_EQ(code, 0) << qPrintable(output);
    EXPECT_TRUE(output.contains("EDITOR may now read")) << qPrintable(output);
    EXPECT_TRUE(output.contains("SELECT on CONFIG")) << qPrintable(output);
    EXPECT_TRUE(output.contains("SELECT on SYSTEMS")) << qPrintable(output);
    // None of EDITOR's earlier rights or roles is listed as remaining.
    for (const char* right : {"UPDATE", "INSERT", "DELETE", "REFERENCES", "WRITERS", "RDB$ADMIN", "grant option"})
        EXPECT_FALSE(output.contains(right)) << right << "\n" << qPrintable(output);
    EXPECT_FALSE(CanRead(m_name, "EDITOR", "editor-1"));
    EXPECT_TRUE(CanRead(m_name, "EDITOR", "reader-2"));
    // An empty role means connecting with no -role argument. With no role, as WRITERS or as
    // RDB$ADMIN, UPDATE is denied, so the role grants went too.
    for (const char* role : {"", "WRITERS", "RDB$ADMIN"}) {
        SCOPED_TRACE(role);
        QProcess isql;
        isql.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args = {"-user", "EDITOR", "-password", "reader-2", m_name};
        if (*role)
            args << "-role" << role;
        isql.start("isql-fb", args);
        isql.write("update CONFIG set WIDTH = 1;\ncommit;\n");
        isql.closeWriteChannel();
        ASSERT_TRUE(isql.waitForFinished(30000));
        const QString said = QString::fromUtf8(isql.readAll());
        EXPECT_TRUE(said.contains("no permission for UPDATE access to TABLE CONFIG")) << qPrintable(said);
    }

    // A right everyone holds is one the reader holds too: the check says so.
    AsAdministrator(m_name, {"grant update on CONFIG to public"});
    const auto [again, againOutput] = RunDbtool({"reader", m_name, "editor", "--existing"}, "reader-3\n");
    // The tool now fails and names the PUBLIC right it cannot remove.
    EXPECT_NE(again, 0);
    EXPECT_TRUE(againOutput.contains("EDITOR can still do more than read")) << qPrintable(againOutput);
    EXPECT_TRUE(againOutput.contains("UPDATE on CONFIG, as everyone (PUBLIC)")) << qPrintable(againOutput);
}

// What a reader can do beyond reading, as the README warns: change its own
// password, and attach to another database on the server by its path and
// read its metadata (not its tables), until DatabaseAccess keeps every
// login to the folder of the configuration.
TEST_F(ServerTest, ReaderReachesOtherDatabasesUntilDatabaseAccessLimitsThem) {
    ASSERT_TRUE(QDir().mkpath(m_server.DataFolder() + "/served"));
    const QString served = m_server.DatabaseName(m_server.DataFolder() + "/served/ludora.fdb");
    const QString other = m_server.DatabaseName(m_server.DataFolder() + "/other.fdb");
    MakeDatabase(served, ConfigRow{}, {{"Alpha", "*.a", "emu", "/", "/"}});
    MakeDatabase(other, ConfigRow{}, {{"Private", "*.a", "emu", "/", "/"}});
    // The reader is made on the served database only.
    const auto [made, madeOutput] = RunDbtool({"reader", served, "cabinet"}, "reader-1\n");
    ASSERT_EQ(made, 0) << qPrintable(madeOutput);

    {
        ScopedEnv user("ISC_USER", QByteArray("cabinet"));
        ScopedEnv password("ISC_PASSWORD", QByteArray("reader-1"));
        Database db;
        db.SetDatabaseName(other);
        // With no DatabaseAccess limit, the reader attaches to another database on the server by
        // its path.
        ASSERT_NO_THROW(db.Open()) << "attached by path";
        EXPECT_FALSE(DbStatement(db, "select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME = 'SYSTEMS'")
                         .Run({})
                         .isEmpty())
            << "its metadata is read";
        EXPECT_THROW(DbStatement(db, "select DISPLAYNAME from SYSTEMS").Run({}), DbError) << "its tables are not";
        // The reader changes its own password on that connection; the change holds for the served
        // database too.
        ASSERT_NO_THROW(DbStatement(db, "alter current user set password 'reader-2'").Run({}));
        db.Close();
    }
    EXPECT_FALSE(CanRead(served, "cabinet", "reader-1"));
    EXPECT_TRUE(CanRead(served, "cabinet", "reader-2")) << "its own password, changed by itself";

    m_server.SetDatabaseAccess("Restrict " + m_server.DataFolder() + "/served");
    // The new DatabaseAccess setting takes effect only after the server restarts.
    ASSERT_TRUE(m_server.Restart()) << qPrintable(m_server.Error());
    EXPECT_TRUE(CanRead(served, "cabinet", "reader-2"));
    ScopedEnv user("ISC_USER", QByteArray("cabinet"));
    ScopedEnv password("ISC_PASSWORD", QByteArray("reader-2"));
    Database db;
    db.SetDatabaseName(other);
    try {
        // Opening is expected to throw; if it succeeds, the test records a failure and closes the
        // connection.
        db.Open();
        ADD_FAILURE() << "attached to a database outside the served folder";
        db.Close();
    } catch (const DbError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("is not allowed by server configuration")) << e.what();
    }
}

// The login a cabinet uses: it lists and starts games, and the engine refuses
// it every change, whichever program or tool asks.
TEST_F(ServerTest, ReaderLoginReadsEverythingTheFrontEndNeedsAndChangesNothing) {
    // The emulator path is quoted because the command line is parsed.
    const QString emu = "\"" + QStringLiteral(LUDORA_TESTEMU_PATH) + "\"";
    MakeFiles(m_roms, {"game.smc"});
    ConfigRow config;
    config.width = 1024;
    MakeDatabase(m_name, config, {{"Alpha", "*.smc", emu, m_work.path(), m_roms, 1}});
    // Made, then given a new password: the first one stops working.
    const struct {
        QStringList args;
        QByteArray input;
    } runs[] = {
        {{"reader", m_name, "cabinet"}, "first 'one'\n"},
        {{"reader", m_name, "cabinet", "--existing"}, "cab'inet-2\n"},
    };
    for (const auto& run : runs) {
        const auto [code, output] = RunDbtool(run.args, run.input);
        ASSERT_EQ(code, 0) << qPrintable(output);
        // The trimmed password must not appear anywhere in the tool's output.
        EXPECT_FALSE(output.contains(QString::fromUtf8(run.input.trimmed()))) << "the password is never shown";
    }
    ScopedEnv user("ISC_USER", QByteArray("cabinet"));
    {
        ScopedEnv old("ISC_PASSWORD", QByteArray("first 'one'"));
        MessageCatcher catcher;
        // With the first password the open fails with the server's own text.
        Start();
        ASSERT_EQ(catcher.messages.size(), 1);
        EXPECT_TRUE(catcher.messages[0].text.startsWith(OpenErrorPrefix));
        EXPECT_TRUE(catcher.messages[0].text.contains("Your user name and password are not defined"))
            << qPrintable(catcher.messages[0].text);
        m_form->close();
        m_form.reset();
    }
    // The new password holds for the rest of the test.
    ScopedEnv reader("ISC_PASSWORD", QByteArray("cab'inet-2"));

    // The front end: both lists, a game started and closed.
    {
        MessageCatcher catcher;
        TFrmMain& form = Start();
        EXPECT_TRUE(catcher.messages.isEmpty()) << qPrintable(catcher.messages.value(0).text);
        EXPECT_EQ(Items(form.lkplstbxSystems), QStringList{"Alpha"});
        EXPECT_EQ(form.lstbxRoms->Items(), QStringList{"game.smc"});
        // Return on the systems list opens that system; selecting row 0 and pressing Return in the
        // ROM list starts the game.
        QTest::keyClick(form.lkplstbxSystems, Qt::Key_Return);
        form.lstbxRoms->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(form.lstbxRoms, Qt::Key_Return);
        EXPECT_TRUE(EmulatorRunning);
        auto log = WaitForEmulator();
        ASSERT_TRUE(log);
        // The emulator receives the ROM's full path as its single argument.
        EXPECT_EQ(log->args, QList<QByteArray>{QFile::encodeName(m_roms + "game.smc")});
        ASSERT_TRUE(WaitFor([&] { return platform::ProcessWindows::FindProcessWindow(log->pid) != 0; }, 10000));
        // The emulator's window must exist before CloseEmulator is asked to close it.
        form.CloseEmulator();
        EXPECT_TRUE(ProcessGone(log->pid, 10000));
        EXPECT_TRUE(catcher.messages.isEmpty()) << qPrintable(catcher.messages.value(0).text);
        form.close();
        m_form.reset();
    }

    // The Config Manager: says once that the login only reads; Save is refused.
    {
        MessageCatcher catcher;
        config::TFrmMain manager(m_exe);
        manager.show();
        ASSERT_FALSE(manager.TerminateRequested());
        ASSERT_EQ(catcher.messages.size(), 1);
        // The read-only notice is the one message shown when the manager opens.
        EXPECT_EQ(catcher.messages[0].text, config::ReadOnlyLoginText);
        EXPECT_EQ(manager.DBEdit1->text(), "1024");
        // Told by the engine's code for a right not held, whatever its wording.
        EXPECT_FALSE(MayChangeConfig(manager.DB));
        try {
            DbStatement(manager.DB, "update CONFIG set WIDTH = 1").Run({});
            ADD_FAILURE() << "the reader changed CONFIG";
        } catch (const DbError& e) {
            // The failure is recognised by the engine's status code isc_no_priv and SQL code -551,
            // and it is not mistaken for a lost connection.
            EXPECT_TRUE(e.Has(isc_no_priv)) << e.what();
            EXPECT_EQ(e.SqlCode(), -551) << e.what();
            EXPECT_FALSE(e.ConnectionLost());
        }
        // Clearing the list leaves only the save's message to count.
        catcher.messages.clear();
        manager.DBEdit1->setText("640");
        manager.Button4Click();
        ASSERT_EQ(catcher.messages.size(), 1);
        EXPECT_TRUE(catcher.messages[0].text.startsWith("Failed to save configuration: "));
        EXPECT_TRUE(catcher.messages[0].text.contains("no permission")) << qPrintable(catcher.messages[0].text);
        manager.close();
    }

    // The engine's own tool, signed in as the reader.
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    // isql-fb signs in as the reader, with a password that contains a quote.
    isql.start("isql-fb", {"-user", "cabinet", "-password", "cab'inet-2", m_name});
    isql.write("update CONFIG set WIDTH = 1;\ncommit;\nselect count(*) from SYSTEMS;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(30000));
    const QString said = QString::fromUtf8(isql.readAll());
    EXPECT_TRUE(said.contains("no permission for UPDATE access to TABLE CONFIG")) << qPrintable(said);

    ScopedEnv owner("ISC_USER", QByteArray("SYSDBA"));
    ScopedEnv ownerPassword("ISC_PASSWORD", ServerPassword.toUtf8());
    // Read back as SYSDBA: WIDTH is still 1024 after every attempt to change it.
    const QList<QStringList> rows = CommittedRows(m_name, "select WIDTH from CONFIG");
    EXPECT_EQ(rows, QList<QStringList>{{"1024"}}) << "nothing changed";
}

// detect writes through the server with ISC_USER and ISC_PASSWORD as the
// other commands do, and a wrong password stops it with the server's words.
TEST_F(ServerTest, DetectAddsTheEmulatorsFoundToTheServerDatabase) {
    MakeDatabase(m_name, ConfigRow{}, {});
    QTemporaryDir machine;
    QDir().mkpath(machine.path() + "/usr/games");
    QFile program(machine.path() + "/usr/games/fceux");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    // An empty file with owner execute permission is enough to count as the fceux program.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnv root("LUDORA_EMULATOR_ROOT", QFile::encodeName(machine.path()));
    // PATH points to a folder that does not exist.
    ScopedEnv path("PATH", QFile::encodeName(machine.path() + "/bin"));
    ScopedEnv home("HOME", QFile::encodeName(machine.path()));
    // Only the user is set here; the second run uses the fixture's ISC_PASSWORD once the wrong one
    // goes out of scope.
    ScopedEnv user("ISC_USER", QByteArray("SYSDBA"));
    const QString roms = machine.path() + "/roms";

    {
        ScopedEnv wrong("ISC_PASSWORD", QByteArray("not-the-password"));
        const auto [refused, refusedOutput] = RunDbtool({"detect", m_name, roms});
        // The wrong password stops detect with exit code 1 and the server's words.
        EXPECT_EQ(refused, 1);
        EXPECT_TRUE(refusedOutput.contains("password")) << qPrintable(refusedOutput);
    }
    const auto [status, output] = RunDbtool({"detect", m_name, roms});
    ASSERT_EQ(status, 0) << qPrintable(output);
    // The only program planted is fceux, so only its row is added.
    EXPECT_EQ(SystemNames(m_name), QStringList{"NES (FCEUX)"});
    EXPECT_TRUE(QFileInfo(roms + "/nes").isDir());
}

} // namespace

int main(int argc, char** argv) {
    // An engine lock folder of this test's own (inherited by the programs it
    // starts): the shared default one can be held up by any other program.
    QTemporaryDir lockFolder;
    // The lock folder is created before anything starts the engine, and child programs inherit the
    // variable.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder.path()));
    // Runs the tests on an Xvfb display at 1920x1200.
    return RunTestsOnXvfb(argc, argv, 1920, 1200, [&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        // The variable is cleared so the fixture without a server starts from unset; ServerTest
        // sets its own value.
        qunsetenv("LUDORA_DATABASE");
        // Adds a 1024x768 mode at 60 Hz to the test display.
        AddOutputMode(1024, 768, 60);
        ludora::widgets::Application app(argc, argv);
        app.SetTitle("Ludora");
        return RUN_ALL_TESTS();
    });
}
