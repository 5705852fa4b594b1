/*
 * Tests the database layer against real Firebird files: each test makes a fresh configuration
 * database in a temporary folder, works on it through Database, DataSet and Field, and then checks
 * what was stored through CommittedRows. Work stays in the connection's default transaction until
 * Database::Close commits it, so most tests close the Database inside an inner block before
 * reading back. Tests that need a crash, a signal, another user, another library path or another
 * locale start this same binary again with --child. main sends those runs to RunChild instead of
 * the test runner, and the parent judges the child by its exit code, its stderr and the rows left
 * in the file.
 */
#include "platform/DynamicLibrary.h"
#include "shared/ConfigStatements.h"
#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbError.h"
#include "shared/DbSchema.h"
#include "shared/DbStatement.h"
#include "shared/Transaction.h"
#include "tests/support/ConfigDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <grp.h>
#include <ibase.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ludora;
using ludora::test::CommittedRows;

namespace {

// A fresh configuration file in its own folder; the folder goes with the guard.
struct TempDatabase {
    // Declared before path on purpose: members are built in declaration order, so the folder
    // already exists when path's initialiser calls filePath on it.
    QTemporaryDir dir;
    QString path;
    // The folder is new and empty, so CreateConfigDatabase never meets an existing file here; it
    // throws DbError on one, as the last check of the open-failure test shows.
    TempDatabase() : path(dir.filePath(QStringLiteral("data.fdb"))) { CreateConfigDatabase(path); }
};

// Only prepares the SYSTEMS dataset without opening it, so a test can still replace its SQL before
// Open, as the save test does with the refresh statement.
void SetUpSystems(DataSet& ds) {
    SetUpSystemsDataSet(ds, ConfigAccess::ReadWrite);
}

// Open needs a connected Database; on an unconnected one it throws DbError.
void OpenSystems(DataSet& ds) {
    SetUpSystems(ds);
    ds.Open();
}

void SetUpConfig(DataSet& ds) {
    SetUpConfigDataSet(ds, ConfigAccess::ReadWrite);
}

// CONFIG counterpart of OpenSystems, read-write and opened at once.
void OpenConfig(DataSet& ds) {
    SetUpConfig(ds);
    ds.Open();
}

// Open throws DbError when the file cannot be opened. The same Database object can be connected
// again after such a failure.
void Connect(Database& db, const QString& path) {
    db.SetDatabaseName(path);
    db.Open();
}

// ID is left unset, so the row takes its ID from the generator on Post; on a fresh file the first
// call gets 1, the next 2, and so on.
void AddSystem(DataSet& ds, const QString& name) {
    ds.Insert();
    ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(name);
    ds.Post();
}

// Path of the running test binary; child runs start it again with --child.
QString Self() {
    return QCoreApplication::applicationFilePath();
}

// A signal handler may only store to a volatile sig_atomic_t, so this flag is the one link between
// NoteTermination and the polling loop in RunChild.
volatile sig_atomic_t g_terminationSeen = 0;

// Installed only by the "sigterm" child; it just records that the program's own handler ran.
void NoteTermination(int) {
    g_terminationSeen = 1;
}

// Child side of the tests that need a process of their own.
int RunChild(const QString& mode, const QString& path) {
    // Modes: "create" makes the file first; "exit" and "kill" leave without Close; "retain-kill"
    // commits one row, then dies; "sigterm" signals itself and then closes normally; any other
    // mode, such as "close" or "open", connects to an existing file, adds a row and closes. Exit
    // code 0 means the row was stored and Close returned, 1 a DbError, 2 a SIGTERM handler that
    // never ran.
    const bool handlesSigterm = mode == QLatin1String("sigterm");
    if (handlesSigterm) {
        // As the front end does: its own handler first, before the library loads.
        struct sigaction action {};
        // The handler is set before any Database exists, so it is in place before the client
        // library is loaded.
        action.sa_handler = NoteTermination;
        sigaction(SIGTERM, &action, nullptr);
        // Tells the layer that SIGTERM belongs to the program. The parent expects one stored row
        // in this mode, so the library must not end the process on the signal.
        Database::LeaveTerminationSignalsToProgram();
    }
    try {
        // Without "create" the file must already exist; the parent's TempDatabase has made it.
        if (mode == QLatin1String("create"))
            CreateConfigDatabase(path);
        Database db;
        Connect(db, path);
        DataSet systems(db);
        OpenSystems(systems);
        AddSystem(systems, QStringLiteral("From child"));
        // CommitRetaining commits "From child" and keeps the transaction open. "After the commit"
        // is then only posted when SIGKILL hits, so the parent expects exactly 1 row.
        if (mode == QLatin1String("retain-kill")) {
            // Only what was posted before the commit survives the kill.
            db.DefaultTransaction().CommitRetaining();
            AddSystem(systems, QStringLiteral("After the commit"));
            raise(SIGKILL);
        }
        // _exit skips every destructor, Close included, so nothing is committed and the parent
        // expects 0 rows.
        if (mode == QLatin1String("exit"))
            _exit(0);
        // Dies at once with a posted but uncommitted row; the parent expects 0 rows and a crash
        // exit.
        if (mode == QLatin1String("kill"))
            raise(SIGKILL);
        // raise delivers the signal to this thread before it returns, but the loop still waits up
        // to 200 × 10 ms = 2 s for the flag.
        if (handlesSigterm) {
            raise(SIGTERM);
            for (int i = 0; i < 200 && !g_terminationSeen; ++i)
                usleep(10000);
            // Exit code 2 tells the parent that the program's own handler was replaced or never
            // ran.
            if (!g_terminationSeen)
                return 2;
            // Time for the library to act on the signal, had it been left to it.
            usleep(300000);
        }
        // The normal close commits "From child", which gives the 1 row the "close" and "sigterm"
        // cases expect.
        db.Close();
        return 0;
    } catch (const DbError& e) {
        // Only the message and a newline go to stderr; the missing-library test compares this
        // output in full.
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// On a fresh file the generator gives 1 to "Beta" and 2 to "Alpha". The row posted with an
// explicit ID of 10 keeps it and does not draw from the generator.
TEST(Systems, InsertTakesIdsFromTheGeneratorUnlessGiven) {
    TempDatabase temp;
    {
        Database db;
        Connect(db, temp.path);
        DataSet ds(db);
        OpenSystems(ds);
        // The Field reference stays valid across rows and always reads the current row, so each
        // EXPECT below sees the row just posted.
        Field& id = ds.FieldByName(QStringLiteral("id"));

        AddSystem(ds, QStringLiteral("Beta"));
        EXPECT_EQ(id.AsInteger(), 1);
        AddSystem(ds, QStringLiteral("Alpha"));
        EXPECT_EQ(id.AsInteger(), 2);

        ds.Insert();
        id.SetAsInteger(10);
        ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(QStringLiteral("Gamma"));
        // The \r; separators go in as plain text and come back unchanged in the stored row.
        ds.FieldByName(QStringLiteral("ROMEXTENSIONS")).SetAsString(QStringLiteral("*.smc\r;*.sfc\r;"));
        ds.FieldByName(QStringLiteral("CLOSE_USING_WM_CLOSE")).SetAsInteger(1);
        ds.Post();
        EXPECT_EQ(id.AsInteger(), 10);
        EXPECT_EQ(ds.State(), DataSetState::Browse);
        // Posting returns the dataset to Browse, and every posted row stays in the open result, so
        // there are 3.
        EXPECT_EQ(ds.RecordCount(), 3);
        db.Close();
    }
    // Rows come back in QrySystemsSelect order, so "Alpha" is first although it has ID 2. Unset
    // columns read as "<null>".
    const QList<QStringList> rows = CommittedRows(temp.path, QrySystemsSelect);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"2", "Alpha", "<null>", "<null>", "<null>", "<null>", "<null>"}));
    EXPECT_EQ(rows[1].mid(0, 2), (QStringList{"1", "Beta"}));
    EXPECT_EQ(rows[2], (QStringList{"10", "Gamma", "*.smc\r;*.sfc\r;", "<null>", "<null>", "<null>", "1"}));
    // The generator moved only for the rows that needed it.
    EXPECT_EQ(CommittedRows(temp.path, "select gen_id(GEN_SYSTEMS, 0) from rdb$database"), QList<QStringList>{{"2"}});
}

// Tracks the key through an edit that changes it, so a later edit still updates the stored row.
TEST(Systems, ModifyFindsTheRowByItsOldIdEvenWhenTheIdChanges) {
    TempDatabase temp;
    {
        Database db;
        Connect(db, temp.path);
        DataSet ds(db);
        OpenSystems(ds);
        AddSystem(ds, QStringLiteral("A"));
        AddSystem(ds, QStringLiteral("B"));
        ds.First();
        ds.Edit();
        // The first Post must update the row still stored as ID 1 and give it 42. After that the
        // dataset must remember 42 as the row's key.
        ds.FieldByName(QStringLiteral("ID")).SetAsInteger(42);
        ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(QStringLiteral("A2"));
        ds.Post();
        // The second edit must look the row up by 42 now, not by 1.
        ds.Edit();
        ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(QStringLiteral("A3"));
        ds.Post();
        // Expected result: "B" keeps ID 2, and the row first stored as ID 1 ends as 42 with the
        // last name, "A3".
        db.Close();
    }
    const QList<QStringList> rows = CommittedRows(temp.path, "select ID, DISPLAYNAME from SYSTEMS order by ID");
    EXPECT_EQ(rows, (QList<QStringList>{{"2", "B"}, {"42", "A3"}}));
}

// Delete works on the stored row, not on the edited values, and sets the cursor on what remains.
TEST(Systems, DeleteRemovesTheCurrentRowByOldId) {
    TempDatabase temp;
    {
        Database db;
        Connect(db, temp.path);
        DataSet ds(db);
        OpenSystems(ds);
        for (const char* name : {"A", "B", "C"})
            AddSystem(ds, QString::fromLatin1(name));
        // Rows are A(1), B(2), C(3), so index 1 is B.
        ds.MoveTo(1);
        ds.Edit(); // an edit in progress is dropped, the stored row is deleted
        ds.FieldByName(QStringLiteral("ID")).SetAsInteger(99);
        // B is deleted by its stored ID 2, not the 99 typed into the edit. C then moves into index
        // 1, which the checks below confirm.
        ds.Delete();
        EXPECT_EQ(ds.State(), DataSetState::Browse);
        EXPECT_EQ(ds.RecordCount(), 2);
        EXPECT_EQ(ds.RecNo(), 1);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("DISPLAYNAME")).AsString(), "C");

        // A row that was never posted is only removed from the dataset; nothing is sent to the
        // database.
        ds.Insert(); // deleting a pending insert only drops it
        ds.Delete();
        EXPECT_EQ(ds.RecordCount(), 2);

        // Last lands on C. Deleting C leaves the cursor on A, and the next Delete removes A. Once
        // the dataset is empty, RecNo is -1 and another Delete throws DbError.
        ds.Last();
        ds.Delete();
        ds.Delete();
        EXPECT_TRUE(ds.IsEmpty());
        EXPECT_EQ(ds.RecNo(), -1);
        EXPECT_THROW(ds.Delete(), DbError);
        db.Close();
    }
    // The deletes ran in the default transaction, and Close committed them, so the table is empty.
    EXPECT_TRUE(CommittedRows(temp.path, "select * from SYSTEMS").isEmpty());
}

// Empty text and zero are values; NULL is only set by Clear or by empty text given to an integer
// field.
TEST(Fields, NullAndEmptyRoundTrip) {
    TempDatabase temp;
    {
        Database db;
        Connect(db, temp.path);
        DataSet ds(db);
        OpenSystems(ds);
        ds.Insert();
        ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(QStringLiteral("empty text, zero"));
        // An empty QString on a text column stores empty text, not NULL, as the first row read
        // back shows.
        ds.FieldByName(QStringLiteral("COMMANDLINE")).SetAsString(QString());
        ds.FieldByName(QStringLiteral("CLOSE_USING_WM_CLOSE")).SetAsInteger(0);
        ds.Post();
        ds.Insert();
        ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(QStringLiteral("nulls"));
        ds.FieldByName(QStringLiteral("COMMANDLINE")).SetAsString(QStringLiteral("x"));
        // Clear replaces the "x" just written with NULL.
        ds.FieldByName(QStringLiteral("COMMANDLINE")).Clear();
        ds.FieldByName(QStringLiteral("CLOSE_USING_WM_CLOSE")).SetAsInteger(5);
        // For an integer column, empty text means NULL: the earlier 5 is dropped and IsNull holds
        // before Post.
        ds.FieldByName(QStringLiteral("CLOSE_USING_WM_CLOSE")).SetAsString(QString());
        EXPECT_TRUE(ds.FieldByName(QStringLiteral("CLOSE_USING_WM_CLOSE")).IsNull());
        ds.Post();
        db.Close();
    }
    Database db;
    Connect(db, temp.path);
    DataSet ds(db);
    // A plain SELECT with none of the write setup is enough to read the rows back on a new
    // connection.
    ds.SetSelectSql(QrySystemsSelect);
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 2);
    Field& command = ds.FieldByName(QStringLiteral("COMMANDLINE"));
    Field& close = ds.FieldByName(QStringLiteral("CLOSE_USING_WM_CLOSE"));
    // Rows come back ordered by name, so "empty text, zero" comes before "nulls".
    ds.First(); // "empty text, zero"
    EXPECT_FALSE(command.IsNull());
    EXPECT_EQ(command.AsString(), "");
    EXPECT_FALSE(close.IsNull());
    EXPECT_EQ(close.AsInteger(), 0);
    ds.Next(); // "nulls"
    // A NULL reads as "" through AsString and as 0 through AsInteger. Only IsNull tells it apart
    // from empty text or zero.
    EXPECT_TRUE(command.IsNull());
    EXPECT_EQ(command.AsString(), "");
    EXPECT_TRUE(close.IsNull());
    EXPECT_EQ(close.AsInteger(), 0);
    EXPECT_EQ(close.AsString(), "");
}

// CONFIG is written as a whole: a Post on any row updates every row, and the current row then
// reads back the stored values.
TEST(Config, UpdateWritesEveryRowAndRefreshTakesTheFirst) {
    TempDatabase temp;
    {
        Database db;
        Connect(db, temp.path);
        DataSet ds(db);
        OpenConfig(ds);
        for (int width : {640, 800, 1280}) {
            ds.Insert();
            ds.FieldByName(QStringLiteral("WIDTH")).SetAsInteger(width);
            ds.Post();
        }
        // Closing and reopening the dataset reads the three posted rows back from the connection.
        ds.Close();
        ds.Open();
        ds.First();
        ds.Edit();
        // Text given to an integer field is parsed, so "1024" becomes the integer 1024.
        ds.FieldByName(QStringLiteral("WIDTH")).SetAsString(QStringLiteral("1024"));
        ds.FieldByName(QStringLiteral("JOY_ENTER")).SetAsString(QStringLiteral("7"));
        // The value does not fit a positive 32-bit integer, so qint32 keeps it as a negative
        // number. It has to survive the round trip unchanged.
        ds.FieldByName(QStringLiteral("GUI_BG_COLOR")).SetAsInteger(qint32(0xFF00000F));
        ds.Post();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("WIDTH")).AsInteger(), 1024);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("GUI_BG_COLOR")).AsInteger(), qint32(0xFF00000F));
        db.Close();
    }
    const QList<QStringList> rows = CommittedRows(temp.path, "select WIDTH, JOY_ENTER, GUI_BG_COLOR from CONFIG");
    const QStringList expected{"1024", "7", QString::number(qint32(0xFF00000F))};
    // All three rows carry the edited values, the two untouched ones included, which shows the
    // update has no row filter.
    EXPECT_EQ(rows, (QList<QStringList>{expected, expected, expected}));
}

// What the front end reads is what was stored, NULLs included; no row, or a
// dataset that never opened, reads as a row of NULLs.
TEST(Config, SettingsAndSystemsReadBackAsStored) {
    // Values follow the member order of Settings; sparse starts from the default Settings and sets
    // only three members.
    Settings full{1920, 1080, 1, qint32(0xFF00000F), 0, 0x00102030, 4, 5, 6, 7, 8};
    Settings sparse;
    sparse.height = 600;
    sparse.bgColor = 0x00808080;
    sparse.joyClose = 0;
    // "Beta" has empty texts and no close flag, so its last column is stored as NULL.
    const QList<test::SystemRow> systems = {{"Alpha", "*.smc\r;", "emu %1", "/work", "/roms/", 1},
                                            {"Beta", "", "", "", "", std::nullopt}};
    // Three files: a full CONFIG row, a sparse one, and no CONFIG row at all.
    for (const std::optional<Settings>& row : {std::optional(full), std::optional(sparse), std::optional<Settings>()}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("data.fdb"));
        test::MakeDatabase(path, row, systems);
        Database db;
        // The transaction is made read-only before Connect opens the connection, so it starts that
        // way.
        db.DefaultTransaction().SetReadOnly(true);
        Connect(db, path);
        DataSet config(db);
        SetUpConfigDataSet(config, ConfigAccess::ReadOnly);
        // An unopened dataset reads as the default Settings, not as an error.
        EXPECT_EQ(ReadSettings(config), Settings{}) << "closed";
        config.Open();
        // With no CONFIG row, value_or makes the expected result the default Settings, which is
        // what an empty table must read as.
        EXPECT_EQ(ReadSettings(config), row.value_or(Settings{}));

        DataSet sys(db);
        SetUpSystemsDataSet(sys, ConfigAccess::ReadOnly);
        // The systems reader also gives empty values on a dataset that was never opened.
        EXPECT_EQ(ReadSystemSettings(sys).romFolder, "") << "closed";
        sys.Open();
        const SystemSettings alpha = ReadSystemSettings(sys);
        EXPECT_EQ(
            QStringList({alpha.displayName, alpha.romExtensions, alpha.commandLine, alpha.workingDir, alpha.romFolder}),
            QStringList({"Alpha", "*.smc\r;", "emu %1", "/work", "/roms/"}));
        EXPECT_EQ(alpha.closeUsingWmClose, 1);
        sys.Next();
        const SystemSettings beta = ReadSystemSettings(sys);
        EXPECT_EQ(beta.displayName, "Beta");
        // A NULL close flag reads as 0.
        EXPECT_EQ(beta.closeUsingWmClose, 0) << "NULL";
        db.Close();
    }
}

// Limits count characters: 50 for DISPLAYNAME and ROMEXTENSIONS, 255 for COMMANDLINE. A multi-byte
// character or a surrogate pair counts as one and is never split.
TEST(Fields, StringsAreCutToTheColumnInCharacters) {
    const QString e = QString::fromUtf8("\xc3\xa9");           // 2 bytes in UTF-8
    const QString pad = QString::fromUtf8("\xf0\x9f\x8e\xae"); // 4 bytes, a surrogate pair in QString
    const QString a49(49, u'a');
    struct Case {
        const char* field;
        QString input;
        QString expected;
    } cases[] = {
        {"DISPLAYNAME", QString(60, u'a'), QString(50, u'a')},
        {"DISPLAYNAME", a49 + e + "zz", a49 + e},
        {"DISPLAYNAME", a49 + pad + "z", a49 + pad},
        {"DISPLAYNAME", pad.repeated(50), pad.repeated(50)},
        {"DISPLAYNAME", e.repeated(51), e.repeated(50)},
        {"ROMEXTENSIONS", QStringLiteral("*.smc\r;").repeated(8), QStringLiteral("*.smc\r;").repeated(8).left(50)},
        {"COMMANDLINE", QString(300, u'c'), QString(255, u'c')},
    };
    TempDatabase temp;
    {
        Database db;
        Connect(db, temp.path);
        DataSet ds(db);
        OpenSystems(ds);
        for (const Case& c : cases) {
            ds.Insert();
            Field& field = ds.FieldByName(QString::fromLatin1(c.field));
            field.SetAsString(c.input);
            // The cut happens already in SetAsString, before Post, so the field reads back the cut
            // text.
            EXPECT_EQ(field.AsString(), c.expected) << c.field << " " << c.input.size();
            EXPECT_NO_THROW(ds.Post());
        }
        // Size reports the column's length in characters; for the integer ID it is 0.
        EXPECT_EQ(ds.FieldByName(QStringLiteral("DISPLAYNAME")).Size(), 50);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("COMMANDLINE")).Size(), 255);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).Size(), 0);
        db.Close();
    }
    // IDs come from the generator in insert order, so row i of the ID-ordered result belongs to
    // case i.
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const QString sql = QStringLiteral("select %1 from SYSTEMS order by ID").arg(QLatin1String(cases[i].field));
        EXPECT_EQ(CommittedRows(temp.path, sql).value(i).value(0), cases[i].expected) << i;
    }
}

// Only whole decimal text within the 32-bit range is accepted. A refused text throws DbError and
// leaves the old value.
TEST(Fields, IntegerTextIsValidated) {
    TempDatabase temp;
    Database db;
    Connect(db, temp.path);
    DataSet ds(db);
    OpenConfig(ds);
    Field& width = ds.FieldByName(QStringLiteral("WIDTH"));
    // Fields can only be written in Insert or Edit state; in Browse, SetAsString throws.
    EXPECT_THROW(width.SetAsString(QStringLiteral("1")), DbError); // browse state
    ds.Insert();

    const std::pair<const char*, qint32> valid[] = {
        {"123", 123}, {"+5", 5}, {"-7", -7}, {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, value] : valid) {
        width.SetAsString(QString::fromLatin1(text));
        EXPECT_EQ(width.AsInteger(), value) << text;
    }
    width.SetAsInteger(640);
    // Refused: signs with no digits, any spaces, a decimal point, hex, and one past each end of
    // the 32-bit range.
    for (const char* text : {"abc", "1.5", "12a", "-", "+", " 1", "1 ", "0x10", "2147483648", "-2147483649"}) {
        try {
            width.SetAsString(QString::fromLatin1(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const DbError& e) {
            // The message repeats the refused text inside single quotes, exactly in this form.
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
        EXPECT_EQ(width.AsInteger(), 640) << "a refused text must not change the value";
    }
    // Cancel drops the pending insert, so nothing from this part is posted.
    ds.Cancel();

    DataSet systems(db);
    OpenSystems(systems);
    systems.Insert();
    Field& name = systems.FieldByName(QStringLiteral("DISPLAYNAME"));
    // A text field still reads as an integer when its text parses as one. It throws DbError when
    // it does not.
    name.SetAsString(QStringLiteral("12"));
    EXPECT_EQ(name.AsInteger(), 12);
    name.SetAsString(QStringLiteral("abc"));
    EXPECT_THROW(name.AsInteger(), DbError);
}

// Posted rows stay in the writer's transaction until Close commits them.
TEST(Transactions, NothingIsVisibleToOthersBeforeClose) {
    TempDatabase temp;
    Database writer;
    Connect(writer, temp.path);
    DataSet systems(writer);
    OpenSystems(systems);
    // Opening a dataset on the connection leaves its default transaction active.
    EXPECT_TRUE(writer.DefaultTransaction().Active());
    AddSystem(systems, QStringLiteral("Pending"));

    Database reader;
    Connect(reader, temp.path);
    // Each call opens a new dataset, so each count is a new statement on the reader's connection.
    auto count = [&reader] {
        DataSet query(reader);
        query.SetSelectSql(QrySystemsSelect);
        query.Open();
        return query.RecordCount();
    };
    EXPECT_EQ(count(), 0);
    writer.Close();
    // Close deactivates every dataset on the connection and disconnects.
    EXPECT_FALSE(systems.Active());
    EXPECT_FALSE(writer.Connected());
    EXPECT_EQ(count(), 1); // read committed: the next statement sees the commit
}

// Runs RunChild in a child process for each mode. The number of rows left in the file shows which
// ways of ending commit.
TEST(Transactions, APostedRowIsKeptOnlyOnceCommitted) {
    const struct {
        const char* mode;
        int rows;
    } cases[] = {{"close", 1}, {"sigterm", 1}, {"exit", 0}, {"kill", 0}, {"retain-kill", 1}};
    for (const auto& c : cases) {
        TempDatabase temp;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(Self(), {QStringLiteral("--child"), QString::fromLatin1(c.mode), temp.path});
        // 60 s is the limit; a child that hangs fails this case instead of blocking the run.
        ASSERT_TRUE(child.waitForFinished(60000)) << c.mode;
        // Both "kill" and "retain-kill" end by SIGKILL, which QProcess reports as CrashExit; all
        // other modes must exit with 0.
        if (QLatin1String(c.mode).endsWith(QLatin1String("kill")))
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        else
            EXPECT_EQ(child.exitCode(), 0) << c.mode;
        EXPECT_EQ(CommittedRows(temp.path, QrySystemsSelect).size(), c.rows) << c.mode;
    }
}

// Unwinding an open connection or a refused commit keeps nothing; only a Close whose commit
// succeeds keeps work.
TEST(Transactions, OnlyTheNormalCloseCommits) {
    // An exception unwinding through an open connection: nothing it posted stays.
    TempDatabase temp;
    try {
        Database db;
        Connect(db, temp.path);
        DataSet systems(db);
        OpenSystems(systems);
        AddSystem(systems, QStringLiteral("Half done"));
        // The Database is destroyed during unwinding without Close, so its transaction is not
        // committed.
        throw std::runtime_error("interrupted");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(CommittedRows(temp.path, QrySystemsSelect).isEmpty());

    // A commit the engine refuses is reported, and the work is not kept by
    // the object's end either.
    {
        Database db;
        Connect(db, temp.path);
        // Creates the exception and a commit trigger that raises it when the transaction's REFUSE
        // context variable is '1'. The Close below commits both.
        DbStatement(db, QStringLiteral("create exception NO_COMMIT 'commit refused'")).Run({});
        DbStatement(db, QStringLiteral("create trigger REFUSE_COMMIT on transaction commit as "
                                       "begin if (rdb$get_context('USER_TRANSACTION', 'REFUSE') = '1') "
                                       "then exception NO_COMMIT; end"))
            .Run({});
        db.Close();
    }
    {
        Database db;
        Connect(db, temp.path);
        DataSet systems(db);
        OpenSystems(systems);
        AddSystem(systems, QStringLiteral("Refused"));
        // Sets REFUSE to '1' in the same transaction that holds the posted row, so the commit at
        // Close runs into the trigger.
        DbStatement(db, QStringLiteral("select rdb$set_context('USER_TRANSACTION', 'REFUSE', '1') "
                                       "from rdb$database"))
            .Run({});
        try {
            // The engine's exception message reaches the caller through DbError.
            db.Close();
            ADD_FAILURE() << "a refused commit closed without an error";
        } catch (const DbError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("commit refused"))) << e.what();
        }
    }
    // After the refused commit, destroying the Database does not commit the row either.
    EXPECT_TRUE(CommittedRows(temp.path, QrySystemsSelect).isEmpty());
}

// Columns of types the programs never use, added to both tables, are read
// as their values and keep nothing else from working.
TEST(Fields, EveryColumnTypeReadsAsItsValue) {
    const struct {
        const char* type;
        const char* literal;
        const char* text;
    } cases[] = {
        {"timestamp", "'2024-02-29 13:45:30.250'", "2024-02-29T13:45:30.250"},
        {"date", "'2024-02-29'", "2024-02-29"},
        {"time", "'13:45:30'", "13:45:30.000"},
        {"double precision", "2.5", "2.5"},
        {"float", "0.5", "0.5"},
        {"numeric(9,2)", "12.75", "12.75"},
        {"numeric(18,3)", "-1.5", "-1.5"},
        {"bigint", "9000000000", "9000000000"},
        {"boolean", "true", "True"},
        {"blob sub_type text", "'long text \u00e9'", "long text \u00e9"},
        {"blob sub_type binary", "'bytes'", "bytes"},
    };
    // One SYSTEMS row and one CONFIG row are stored first, so each UPDATE below has a row to fill.
    TempDatabase temp;
    {
        Database db;
        Connect(db, temp.path);
        DataSet systems(db);
        OpenSystems(systems);
        AddSystem(systems, QStringLiteral("Emu"));
        DataSet config(db);
        OpenConfig(config);
        config.Insert();
        config.FieldByName(QStringLiteral("WIDTH")).SetAsInteger(1024);
        config.Post();
        db.Close();
    }
    int n = 0;
    for (const auto& c : cases) {
        Database db;
        Connect(db, temp.path);
        for (const char* table : {"CONFIG", "SYSTEMS"}) {
            // Column names count up, EXTRA0, EXTRA1 and so on, one per case, and the same name is
            // used in both tables.
            const QString column = QStringLiteral("EXTRA%1").arg(n);
            DbStatement(db, QStringLiteral("alter table %1 add %2 %3").arg(table, column, c.type)).Run({});
        }
        // The ALTER is committed by Close, and the UPDATE runs on a fresh connection.
        db.Close();
        Connect(db, temp.path);
        for (const char* table : {"CONFIG", "SYSTEMS"}) {
            DbStatement(
                db, QStringLiteral("update %1 set EXTRA%2 = %3").arg(table).arg(n).arg(QString::fromUtf8(c.literal)))
                .Run({});
        }
        db.Close();
        ++n;
    }
    Database db;
    Connect(db, temp.path);
    DataSet config(db);
    // The usual selects also return the added columns, so FieldByName finds them by name.
    config.SetSelectSql(QryConfigSelect);
    config.Open();
    DataSet systems(db);
    systems.SetSelectSql(QrySystemsSelect);
    systems.Open();
    EXPECT_EQ(config.FieldByName(QStringLiteral("WIDTH")).AsInteger(), 1024);
    EXPECT_EQ(systems.FieldByName(QStringLiteral("DISPLAYNAME")).AsString(), QStringLiteral("Emu"));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].type);
        const QString column = QStringLiteral("EXTRA%1").arg(i);
        // Text forms as read: timestamps in ISO form with a T and milliseconds, a time with .000,
        // a boolean as "True", and both blob kinds as their text.
        EXPECT_EQ(config.FieldByName(column).AsString(), QString::fromUtf8(cases[i].text));
        EXPECT_EQ(systems.FieldByName(column).AsString(), QString::fromUtf8(cases[i].text));
    }
}

// A failed open names the file and the system error, not the password from the environment, and
// creates no file.
TEST(Errors, OpenAndStatementFailuresCarryTheEnginesMessage) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.fdb"));
    // The caller's ISC_PASSWORD is saved and restored, so the marker value does not leak into
    // later tests.
    const QByteArray savedPassword = qgetenv("ISC_PASSWORD");
    qputenv("ISC_PASSWORD", "Secret-Marker-9");
    Database db;
    db.SetDatabaseName(missing);
    try {
        db.Open();
        ADD_FAILURE() << "opened a missing file";
    } catch (const DbError& e) {
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(missing)) << e.what();
        EXPECT_TRUE(message.contains(QLatin1String("No such file or directory"))) << e.what();
        EXPECT_FALSE(message.contains(QLatin1String("Secret-Marker-9")));
    }
    if (savedPassword.isNull())
        qunsetenv("ISC_PASSWORD");
    else
        qputenv("ISC_PASSWORD", savedPassword);
    EXPECT_FALSE(db.Connected());
    // The failed Open leaves the connection closed and makes no file at the missing path.
    EXPECT_FALSE(QFile::exists(missing));

    DataSet ds(db);
    ds.SetSelectSql(QrySystemsSelect);
    // A dataset on a Database that is not connected refuses to open.
    EXPECT_THROW(ds.Open(), DbError);

    TempDatabase temp;
    // The Database object that failed to open connects normally to an existing file.
    Connect(db, temp.path);
    ds.SetSelectSql(QStringLiteral("select * from NO_SUCH_TABLE"));
    try {
        ds.Open();
        ADD_FAILURE() << "opened an unknown table";
    } catch (const DbError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("NO_SUCH_TABLE"))) << e.what();
    }
    // A failed Open leaves the dataset inactive, and it has no fields, so FieldByName throws.
    EXPECT_FALSE(ds.Active());
    EXPECT_THROW(ds.FieldByName(QStringLiteral("NOPE")), DbError);

    EXPECT_THROW(CreateConfigDatabase(temp.path), DbError); // never over an existing file
}

// What went wrong is told by the engine's codes, which the error keeps: the
// GDS codes of the status and the SQLCODE. None of these loses the connection.
TEST(Errors, EngineFailuresCarryTheirCodes) {
    TempDatabase temp;
    Database db;
    Connect(db, temp.path);
    DbStatement(db, QStringLiteral("create table KIDS (SYSTEM_ID integer references SYSTEMS (ID))")).Run({});
    // Commits the new table while keeping the transaction, so the inserts below run in the same
    // transaction.
    db.DefaultTransaction().CommitRetaining();
    // ID 1 now has a KIDS row pointing to it, so the delete case below breaks the reference.
    DbStatement(db, QStringLiteral("insert into SYSTEMS (ID, DISPLAYNAME) values (1, 'One')")).Run({});
    DbStatement(db, QStringLiteral("insert into KIDS (SYSTEM_ID) values (1)")).Run({});
    const struct {
        const char* what;
        const char* sql;
        std::intptr_t gdsCode;
        int sqlCode;
    } cases[] = {
        {"a key taken", "insert into SYSTEMS (ID, DISPLAYNAME) values (1, 'Again')", isc_unique_key_violation, -803},
        {"a reference to no row", "insert into KIDS (SYSTEM_ID) values (2)", isc_foreign_key, -530},
        {"a row still referred to", "delete from SYSTEMS", isc_foreign_key, -530},
        {"an unknown table", "select * from NO_SUCH_TABLE", isc_dsql_relation_err, -204},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            DbStatement(db, QString::fromLatin1(c.sql)).Run({});
            ADD_FAILURE() << "ran";
        } catch (const DbError& e) {
            // Has looks for the code among the status's GDS codes; SqlCode holds the SQLCODE.
            EXPECT_TRUE(e.Has(c.gdsCode)) << e.what();
            EXPECT_EQ(e.SqlCode(), c.sqlCode) << e.what();
            // Each failure leaves the connection usable, so every case runs on the same db.
            EXPECT_FALSE(e.ConnectionLost());
        }
    }
    // MayChangeConfig is true for the user who created the file.
    EXPECT_TRUE(MayChangeConfig(db)) << "the owner may";
    db.Close();

    // The layer's own errors have no engine codes.
    try {
        // The statement is refused by the layer itself because db is closed, so there is no engine
        // status.
        DbStatement(db, QStringLiteral("select 1 from RDB$DATABASE")).Run({});
        ADD_FAILURE() << "ran on a closed database";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.GdsCodes().empty()) << e.what();
        EXPECT_EQ(e.SqlCode(), 0) << e.what();
    }
}

// The loader finds a library by the client's names first, and it is not the
// client: opening fails with the layer's own words, naming the first name.
TEST(Errors, AMissingClientLibraryIsReportedInOurWords) {
    QTemporaryDir dir;
    for (const char* name : {"libfbclient.so.2", "libfbclient.so"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUDORA_FAKEFBCLIENT), dir.filePath(QString::fromLatin1(name))));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.path());
    QProcess child;
    child.setProcessEnvironment(env);
    // Mode "open" is none of the special modes, so the child only tries to connect. Loading the
    // client fails first, and RunChild exits with 1.
    child.start(Self(), {QStringLiteral("--child"), QStringLiteral("open"), dir.filePath(QStringLiteral("data.fdb"))});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(child.readAllStandardError()).trimmed(),
              QStringLiteral("Unable to load the Firebird client library (libfbclient.so.2): not found in the path"));

    // All or nothing: a library lacking one of the symbols is not kept.
    platform::DynamicLibrary library;
    // One missing symbol makes Open fail as a whole, and the library is not kept open.
    EXPECT_FALSE(library.Open({QStringLiteral("libfbclient.so.2")},
                              {QByteArrayLiteral("fb_get_master_interface"), QByteArrayLiteral("no_such_symbol")}));
    EXPECT_FALSE(library.IsOpen());
    // Names are tried in order: the missing first name is passed over, and the second is loaded.
    EXPECT_TRUE(library.Open({QStringLiteral("libfbclient-missing.so.2"), QStringLiteral("libfbclient.so.2")},
                             {QByteArrayLiteral("fb_get_master_interface")}));
    EXPECT_NE(library.Symbol("fb_get_master_interface"), nullptr);
}

// Cancel and failed posts leave State, RecordCount and the field values matching what is stored or
// pending.
TEST(States, CancelAndFailedPostsKeepTheDataSetConsistent) {
    TempDatabase temp;
    Database db;
    Connect(db, temp.path);
    DataSet ds(db);
    OpenSystems(ds);
    AddSystem(ds, QStringLiteral("A"));
    AddSystem(ds, QStringLiteral("B"));
    Field& id = ds.FieldByName(QStringLiteral("ID"));
    Field& name = ds.FieldByName(QStringLiteral("DISPLAYNAME"));
    // DataChanged is counted from here, so the insert and its cancel must each be seen.
    QSignalSpy dataChanged(&ds, &DataSet::DataChanged);

    // Cancel of an insert drops the row and goes back where it was.
    ds.First();
    ds.Insert();
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    // Insert adds the pending row to RecordCount at once: 2 + 1 = 3.
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Cancel();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(name.AsString(), "A");
    EXPECT_GE(dataChanged.count(), 2);

    // Cancel of an edit restores the row.
    ds.Edit();
    name.SetAsString(QStringLiteral("changed"));
    ds.Cancel();
    EXPECT_EQ(name.AsString(), "A");

    // A failed insert stays pending with its values and a NULL ID; fixing it works.
    ds.Insert();
    // ID 2 is taken by "B", so Post fails with a unique-key error.
    id.SetAsInteger(2);
    name.SetAsString(QStringLiteral("C"));
    try {
        ds.Post();
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String("PRIMARY or UNIQUE KEY"))) << e.what();
    }
    EXPECT_EQ(ds.State(), DataSetState::Insert);
    EXPECT_EQ(name.AsString(), "C");
    // With the ID cleared, the generator supplies it. It last gave out 2, so the row gets 3.
    id.Clear();
    ds.Post();
    EXPECT_EQ(id.AsInteger(), 3);

    // A failed modify stays in edit state; the stored row is untouched.
    ds.First();
    ds.Edit();
    // Changing "A" from 1 to 2 collides with "B". The edit stays open with the typed 2, and Cancel
    // brings back 1.
    id.SetAsInteger(2);
    EXPECT_THROW(ds.Post(), DbError);
    EXPECT_EQ(ds.State(), DataSetState::Edit);
    EXPECT_EQ(id.AsInteger(), 2);
    ds.Cancel();
    EXPECT_EQ(id.AsInteger(), 1);

    // Moving on posts a written row and drops an untouched one.
    ds.Insert();
    // Leaving an insert where nothing was written drops it: the count stays at 3.
    ds.First();
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Edit();
    name.SetAsString(QStringLiteral("A+"));
    // Leaving an edited row posts it. StringAt reads row 0 without moving the cursor, and the
    // field name is not case-sensitive.
    ds.Next();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(ds.StringAt(0, QStringLiteral("displayname")), "A+");

    // Closing the connection cancels what is pending and keeps what was posted.
    ds.Edit();
    name.SetAsString(QStringLiteral("never stored"));
    // Close cancels the open edit and then commits the earlier posts: "A+", "B" and "C" by ID.
    db.Close();
    EXPECT_EQ(ds.State(), DataSetState::Inactive);
    EXPECT_EQ(CommittedRows(temp.path, "select DISPLAYNAME from SYSTEMS order by ID"),
              (QList<QStringList>{{"A+"}, {"B"}, {"C"}}));
}

// Forms own their datasets as child objects, which die after the form's
// Database member; the datasets must survive that.
TEST(States, DataSetsMayOutliveTheirDatabaseObject) {
    TempDatabase temp;
    auto db = std::make_unique<Database>();
    db->SetDatabaseName(temp.path);
    db->Open();
    auto ds = std::make_unique<DataSet>(*db);
    OpenSystems(*ds);
    AddSystem(*ds, QStringLiteral("Kept"));
    // Destroying the Database without Close rolls back the posted row and deactivates the dataset.
    db.reset(); // without Close(): rolled back
    EXPECT_FALSE(ds->Active());
    // The dataset still exists but refuses to open, since its Database is gone.
    EXPECT_THROW(ds->Open(), DbError);
    ds.reset();
    EXPECT_TRUE(CommittedRows(temp.path, QrySystemsSelect).isEmpty());
}

// Cursor position, Bof/Eof, clamped moves and StringAt lookups.
TEST(Navigation, CursorFlagsAndLookups) {
    TempDatabase temp;
    Database db;
    Connect(db, temp.path);
    DataSet ds(db);
    SetUpSystems(ds);
    // RecNo is -1 before Open, and stays -1 while the opened dataset is empty, where Bof and Eof
    // both hold.
    EXPECT_EQ(ds.RecNo(), -1);
    ds.Open();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof() && ds.Eof());
    EXPECT_EQ(ds.RecNo(), -1);
    for (const char* name : {"C", "A", "B"})
        AddSystem(ds, QString::fromLatin1(name));
    ds.Close();
    // After reopening, the rows come back in name order: A, B, C.
    ds.Open(); // ordered by name now

    QStringList seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen << ds.FieldByName(QStringLiteral("DISPLAYNAME")).AsString();
    EXPECT_EQ(seen, (QStringList{"A", "B", "C"}));
    // Next on the last row sets Eof without moving, so RecNo stays at the last index, 2.
    EXPECT_EQ(ds.RecNo(), 2);

    QSignalSpy moved(&ds, &DataSet::CurrentChanged);
    // 99 ends on the last row, 2, where the cursor already is, so no CurrentChanged. -5 ends on
    // row 0, a real move, so one signal.
    ds.MoveTo(99);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(moved.count(), 0);
    ds.MoveTo(-5);
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(moved.count(), 1);
    // Prior on the first row sets Bof and stays on row 0.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.RecNo(), 0);

    EXPECT_EQ(ds.StringAt(2, QStringLiteral("DISPLAYNAME")), "C");
    // A NULL column and a row index out of range both read as "". StringAt never moves the cursor.
    EXPECT_EQ(ds.StringAt(1, QStringLiteral("ROMFOLDER")), "");
    EXPECT_EQ(ds.StringAt(7, QStringLiteral("DISPLAYNAME")), "");
    EXPECT_EQ(ds.RecNo(), 0);
}

// The engine's shared lock folder belongs to root here; another user must
// still be able to use a file of its own.
TEST(LockFolder, AnotherUserGetsAPrivateLockFolder) {
    // Runs only as root, with a "nobody" account, and with /tmp/firebird present and owned by some
    // other user.
    struct stat st {};
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody || stat("/tmp/firebird", &st) != 0 || st.st_uid == nobody->pw_uid)
        GTEST_SKIP() << "needs root and an engine lock folder owned by someone else";
    QTemporaryDir dir;
    // 0755 lets "nobody" pass through the temporary folder to the two folders it owns inside it.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QByteArray data = QFile::encodeName(dir.filePath(QStringLiteral("db")));
    const QByteArray runtime = QFile::encodeName(dir.filePath(QStringLiteral("run")));
    for (const QByteArray& folder : {data, runtime}) {
        ASSERT_EQ(mkdir(folder.constData(), 0700), 0);
        ASSERT_EQ(chown(folder.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without FIREBIRD_LOCK set, the engine has to choose its lock folder itself, and
    // XDG_RUNTIME_DIR points at one that "nobody" owns.
    env.remove(QStringLiteral("FIREBIRD_LOCK"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QFile::decodeName(runtime));
    QProcess child;
    child.setProcessEnvironment(env);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    child.setChildProcessModifier([uid, gid] {
        // Supplementary groups and the group go first, because after setuid the process is no
        // longer root and may not change them. Any failure ends the child with 126 before the
        // binary runs.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(126);
    });
    // A copy the other user can reach: the build folder may lie below a home
    // folder only its owner may enter.
    const QString self = dir.filePath(QStringLiteral("test_database"));
    ASSERT_TRUE(QFile::copy(Self(), self));
    ASSERT_EQ(chmod(QFile::encodeName(self).constData(), 0755), 0);
    // The child creates, writes and closes a file as "nobody".
    child.start(self, {QStringLiteral("--child"), QStringLiteral("create"),
                       QFile::decodeName(data) + QStringLiteral("/data.fdb")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    // The engine's locks ended up in a firebird folder under the child's runtime folder.
    EXPECT_TRUE(QFileInfo(QFile::decodeName(runtime) + QStringLiteral("/firebird")).isDir());
}

// A save is one unit: when anything fails after the row went in, the row is
// taken out again and stays pending as entered, so nothing of it is committed
// later by accident and a retry can save it.
TEST(DataSetSave, PostAndCommitHappenTogetherOrNotAtAll) {
    // Runs one SQL statement through the command-line tool; it succeeds only when the tool exits
    // normally with code 0.
    const auto dbtool = [](const QString& path, const QString& sql) {
        QProcess tool;
        tool.start(QStringLiteral(LUDORA_DBTOOL), {QStringLiteral("exec"), path, sql});
        return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    };
    struct Case {
        const char* what;
        // Makes the step after the insert fail for a row named "Gamma".
        std::function<void(const QString& path, DataSet& ds)> breakIt;
    };
    const Case cases[] = {
        {"the row's refresh fails",
         [](const QString&, DataSet& ds) {
             // The unknown column makes the refresh after the insert fail.
             ds.SetRefreshSql(QStringLiteral("select NO_SUCH_COLUMN from SYSTEMS where ID = :ID"));
         }},
        {"the database refuses the commit",
         [&](const QString& path, DataSet&) {
             ASSERT_TRUE(dbtool(path, QStringLiteral("create exception E_REFUSED 'commit refused'")));
             // The trigger refuses any commit while a row named "Gamma" exists.
             ASSERT_TRUE(dbtool(path, QStringLiteral("create trigger TR_REFUSE active on transaction commit as "
                                                     "begin if (exists(select 1 from SYSTEMS where DISPLAYNAME = "
                                                     "'Gamma')) then exception E_REFUSED; end")));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDatabase temp;
        {
            Database db;
            db.SetDatabaseName(temp.path);
            DataSet ds(db);
            SetUpSystems(ds);
            c.breakIt(temp.path, ds);
            db.Open();
            ds.Open();
            ds.Insert();
            ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(QStringLiteral("Gamma"));
            // Whichever step fails, the row is taken back out and stays pending as entered.
            EXPECT_THROW(ds.PostAndCommit(), DbError);
            EXPECT_EQ(ds.State(), DataSetState::Insert);
            EXPECT_EQ(ds.RecordCount(), 1);
            EXPECT_EQ(ds.FieldByName(QStringLiteral("DISPLAYNAME")).AsString(), QStringLiteral("Gamma"));
            // Cancel drops the pending row, so the commit at Close has nothing of "Gamma" left; in
            // the trigger case that commit therefore passes.
            ds.Cancel();
            // Closing commits whatever the transaction still holds.
            db.Close();
        }
        EXPECT_TRUE(CommittedRows(temp.path, QrySystemsSelect).isEmpty());
    }
    // Without breakage, PostAndCommit posts, commits and returns to Browse, and the row is stored
    // before Close.
    TempDatabase temp;
    Database db;
    db.SetDatabaseName(temp.path);
    db.Open();
    DataSet ds(db);
    OpenSystems(ds);
    ds.Insert();
    ds.FieldByName(QStringLiteral("DISPLAYNAME")).SetAsString(QStringLiteral("Gamma"));
    ds.PostAndCommit();
    EXPECT_EQ(ds.State(), DataSetState::Browse);
    EXPECT_EQ(CommittedRows(temp.path, QrySystemsSelect).size(), 1);
    db.Close();
}

// A session started without a UTF-8 locale (no LANG at all, as a service or
// a bare X start may have it, or C) still makes, opens and writes a file
// whose folder's name holds letters outside ASCII, as a user's home may.
TEST(Locale, FileInAFolderNamedOutsideAsciiWorksWithoutAUtf8Locale) {
    const struct {
        const char* name;
        const char* lcAll;
    } cases[] = {{"no locale at all", nullptr}, {"LC_ALL=C", "C"}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        // A folder name with letters outside ASCII, created from UTF-8.
        const QString folder = dir.filePath(QString::fromUtf8("Jos\u00e9's \u00fcber"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/data.fdb");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Removes LANG, LANGUAGE and every LC_ variable, so the child starts with no locale. The
        // second case then adds only LC_ALL=C.
        for (const QString& name : env.keys()) {
            if (name == QLatin1String("LANG") || name == QLatin1String("LANGUAGE") || name.startsWith("LC_"))
                env.remove(name);
        }
        if (c.lcAll)
            env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.lcAll));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Mode "create" makes the file, adds one row and closes, so the parent expects exit code 0
        // and one stored row.
        child.start(Self(), {QStringLiteral("--child"), QStringLiteral("create"), path});
        ASSERT_TRUE(child.waitForFinished(60000)) << c.name;
        EXPECT_EQ(child.exitCode(), 0) << c.name;
        EXPECT_EQ(CommittedRows(path, QrySystemsSelect).size(), 1) << c.name;
    }
}

// The tool's create command builds a demo file with the given options and will not overwrite an
// existing one.
TEST(Tool, CreatesTheDemoAndRefusesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.fdb"));
    const QString roms = dir.filePath(QStringLiteral("roms"));
    auto run = [](const QStringList& args) {
        QProcess tool;
        tool.start(QStringLiteral(LUDORA_DBTOOL), args);
        tool.waitForFinished(60000);
        // A crashed tool reports -1 instead of an exit code; stderr is returned with it for the
        // checks and failure messages.
        return std::make_pair(tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                              QString::fromLocal8Bit(tool.readAllStandardError()));
    };
    const auto created = run({"create", path, "--demo", roms, "--emulator", "/usr/bin/emu --full", "--width", "1024"});
    ASSERT_EQ(created.first, 0) << created.second.toStdString();
    // The demo system gets ID 1, the given emulator command, and the ROM folder with a trailing
    // slash in two columns.
    EXPECT_EQ(CommittedRows(path, QrySystemsSelect),
              (QList<QStringList>{
                  {"1", "Demo System", "*.smc\r;*.sfc\r;", "/usr/bin/emu --full", roms + "/", roms + "/", "1"}}));
    EXPECT_EQ(
        CommittedRows(path, QryConfigSelect),
        (QList<QStringList>{{"1024", "600", "<null>", "<null>", "<null>", "<null>", "<null>", "1",
                             QString::number(0x0000FFFF), QString::number(0x00FFFFFF), QString::number(0x00808080)}}));
    // --demo also puts a sample ROM file in the given folder.
    EXPECT_TRUE(QFile::exists(roms + "/Alpha Quest.smc"));

    // A second create on the same path fails with an "already exists" message.
    const auto again = run({"create", path});
    EXPECT_NE(again.first, 0);
    EXPECT_TRUE(again.second.contains(QLatin1String("already exists"))) << again.second.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    // The application object is built first, because Self() asks it for the binary's path.
    QCoreApplication app(argc, argv);
    // A child run has exactly --child, a mode and a path. It goes to RunChild before gtest sees
    // the arguments, and RunChild's return value becomes the exit code.
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--child"))
        return RunChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
