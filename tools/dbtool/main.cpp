// Set-up tool for the configuration file: creates it, optionally with a demo
// emulator and ROM folder, and runs single statements for scripts and checks.

#include "shared/ConfigStatements.h"
#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/DbError.h"
#include "shared/DbSchema.h"
#include "shared/DbStatement.h"
#include "tools/dbtool/Detect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace ludora;

namespace {

// 1 when a step fails, 2 when the arguments are wrong; Detect returns the same two values.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Written to stderr on usage errors and to stdout for -h or --help.
const char* const UsageText = "usage:\n"
                              "  ludora-dbtool create <database>\n"
                              "  ludora-dbtool create <database> --demo <romfolder> --emulator \"<commandline>\"\n"
                              "                [--workdir <dir>] [--width N] [--height N]\n"
                              "  ludora-dbtool exec <database> \"<sql>\"\n"
                              "  ludora-dbtool reader <database> <user> [--existing]\n"
                              "  ludora-dbtool detect <database> <romroot>\n"
                              "\n"
                              "<database> is a file path (embedded engine) or a server's database name,\n"
                              "such as host:/path/data.fdb or host/port:alias (ISC_USER, ISC_PASSWORD).\n"
                              "create makes a new database (never overwrites one). --demo adds the settings row\n"
                              "and one emulator \"Demo System\" whose ROM folder gets a few sample games;\n"
                              "the working folder defaults to the ROM folder.\n"
                              "exec runs one statement, prints any rows tab-separated and commits.\n"
                              "reader makes <user> on the server a login that may only read the configuration\n"
                              "and says what it may do; the password is read from standard input. An account\n"
                              "that exists is taken only with --existing: it gets the new password and loses\n"
                              "every other right in the database. Administrators are never taken.\n"
                              "detect adds an emulator for each known one installed here (not those whose\n"
                              "command line is there already), with its ROM folder <romroot>/<system>/.\n";

// Filled by Create from --demo, --emulator, --workdir, --width and --height; its mere presence
// means demo mode. Paths are made absolute as they are parsed, and the sizes start at DefaultWidth
// and DefaultHeight.
struct DemoOptions {
    QString romFolder;
    QString commandLine;
    QString workDir;
    int width = DefaultWidth;
    int height = DefaultHeight;
};

void PrintError(const QString& message) {
    std::fprintf(stderr, "ludora-dbtool: %s\n", qPrintable(message));
}

// Returns ExitUsage, so callers can return its result directly; with no problem given, it prints
// only the usage text.
int Usage(const QString& problem = {}) {
    if (!problem.isEmpty())
        PrintError(problem);
    std::fputs(UsageText, stderr);
    return ExitUsage;
}

// For example, /data/roms gives /data/roms/, and /data/roms/ is kept as it is.
QString WithTrailingSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// True only if the file opened and every byte was written; opening WriteOnly truncates an existing
// file.
bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Sample games; a 7z set as well when the 7z tool is there to pack it.
void FillRomFolder(const QString& folder) {
    // folder must end in a slash, as Create's call ensures, because game names are appended to it
    // directly.
    const char* const games[] = {"Alpha Quest.smc", "Beta Racer.sfc", "Gamma (E).smc"};
    for (const char* game : games) {
        const QString path = folder + QString::fromUtf8(game);
        // Existing files are left untouched, so a rerun over the same folder keeps what is there;
        // a failed write is reported and the other games are still written.
        if (!QFileInfo::exists(path) && !WriteFile(path, QByteArray("demo rom: ") + game + '\n'))
            PrintError(QStringLiteral("could not write %1").arg(path));
    }

    const QString archive = folder + QStringLiteral("Delta Island.7z");
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    // No archive is made without the 7z tool, and none over an archive that already exists.
    if (sevenZip.isEmpty() || QFileInfo::exists(archive))
        return;
    // The members are written into a temporary folder, which is removed when staging goes out of
    // scope after packing.
    QTemporaryDir staging;
    const QStringList members = {QStringLiteral("Delta Island (U) [!].smc"), QStringLiteral("Delta Island (E).smc")};
    for (const QString& member : members) {
        // If the staging folder could not be made or a member could not be written, the archive is
        // skipped without a message.
        if (!staging.isValid() || !WriteFile(staging.filePath(member), "demo rom: " + member.toUtf8() + '\n'))
            return;
    }
    QProcess packer;
    // Run from the staging folder, so the members are stored under their bare names.
    packer.setWorkingDirectory(staging.path());
    // a adds files to the archive, -bd turns off the progress indicator and -y answers yes to any
    // prompt; archive is an absolute path, so the archive lands in the ROM folder.
    packer.start(sevenZip,
                 QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-y"), archive} + members);
    // Waits up to 60 seconds; a timeout, a crash or a non-zero exit is reported but does not make
    // create fail.
    if (!packer.waitForFinished(60000) || packer.exitStatus() != QProcess::NormalExit || packer.exitCode() != 0)
        PrintError(QStringLiteral("7z could not make %1").arg(archive));
}

// Adds a CONFIG settings row with the demo size and one Demo System row to SYSTEMS, using Post
// where Detect uses PostAndCommit; any DbError goes up to Create, which removes the database.
void AddDemoRows(const QString& path, const DemoOptions& demo) {
    Database db;
    db.SetDatabaseName(path);
    db.Open();

    DataSet config(db);
    SetUpConfigDataSet(config, ConfigAccess::ReadWrite);
    config.Open();
    config.Insert();
    Settings settings = NewSettingsRow();
    settings.width = demo.width;
    settings.height = demo.height;
    WriteSettings(config, settings);
    config.Post();

    DataSet systems(db);
    SetUpSystemsDataSet(systems, ConfigAccess::ReadWrite);
    systems.Open();
    systems.Insert();
    // The mask field is written literally, with each pattern followed by \r and ;, whereas Detect
    // builds this field with JoinExtensionList; the final 1 is the close flag.
    WriteSystemSettings(systems, {QStringLiteral("Demo System"), QStringLiteral("*.smc\r;*.sfc\r;"), demo.commandLine,
                                  WithTrailingSlash(demo.workDir), WithTrailingSlash(demo.romFolder), 1});
    systems.Post();

    db.Close();
}

// Removes a database that Create has just made; a failure here is only reported, so the error that
// led here stays the exit reason.
void DropHalfMade(const QString& name) {
    try {
        DropConfigDatabase(name);
    } catch (const DbError& e) {
        PrintError(QStringLiteral("could not remove %1 again: %2").arg(name, QString::fromUtf8(e.what())));
    }
}

// For example, "800" gives 800, while "0", "-5", "" and "12px" give nothing.
std::optional<int> ParseSize(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        return std::nullopt;
    return value;
}

int Create(const QStringList& args) {
    if (args.isEmpty())
        return Usage(QStringLiteral("create needs the database path"));
    const QString path = args[0];
    std::optional<DemoOptions> demo;
    // Options come in name and value pairs, and any option at all turns on demo mode, which then
    // needs both --demo and --emulator.
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        // The value check comes before the name check, so a trailing unknown option is reported as
        // needing a value.
        if (i + 1 >= args.size())
            return Usage(QStringLiteral("%1 needs a value").arg(option));
        const QString value = args[++i];
        if (!demo)
            demo.emplace();
        if (option == QLatin1String("--demo")) {
            demo->romFolder = QFileInfo(value).absoluteFilePath();
        } else if (option == QLatin1String("--emulator")) {
            demo->commandLine = value;
        } else if (option == QLatin1String("--workdir")) {
            demo->workDir = QFileInfo(value).absoluteFilePath();
        } else if (option == QLatin1String("--width") || option == QLatin1String("--height")) {
            const std::optional<int> size = ParseSize(value);
            if (!size)
                return Usage(QStringLiteral("%1 needs a positive number, not '%2'").arg(option, value));
            (option == QLatin1String("--width") ? demo->width : demo->height) = *size;
        } else {
            return Usage(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (demo && (demo->romFolder.isEmpty() || demo->commandLine.isEmpty()))
        return Usage(QStringLiteral("the demo needs both --demo <romfolder> and --emulator <commandline>"));

    try {
        // The database is made before any folder, so a bad database path fails before anything is
        // written to disk.
        CreateConfigDatabase(path);
    } catch (const DbError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return ExitFailure;
    }
    // Without demo options, the empty database is the whole result.
    if (!demo)
        return 0;

    // Defaulted only after parsing, so --workdir may come before or after --demo.
    if (demo->workDir.isEmpty())
        demo->workDir = demo->romFolder;
    // mkpath also succeeds when the folder already exists; on failure, the database just made is
    // removed.
    if (!QDir().mkpath(demo->romFolder)) {
        PrintError(QStringLiteral("could not create %1").arg(demo->romFolder));
        DropHalfMade(path);
        return ExitFailure;
    }
    try {
        AddDemoRows(path, *demo);
    } catch (const DbError& e) {
        PrintError(QString::fromUtf8(e.what()));
        // A database without its demo rows would only confuse the next run.
        DropHalfMade(path);
        return ExitFailure;
    }
    // Sample files are written only after the rows are in; problems there are reported without
    // failing create or removing the database.
    FillRomFolder(WithTrailingSlash(demo->romFolder));
    return 0;
}

// Runs the statement with no parameters and prints each result row with its cells separated by
// tabs.
int Exec(const QStringList& args) {
    if (args.size() != 2)
        return Usage(QStringLiteral("exec needs the database path and one statement"));
    try {
        Database db;
        db.SetDatabaseName(args[0]);
        db.Open();
        DbStatement statement(db, args[1]);
        for (const DbStatement::Row& row : statement.Run({})) {
            QStringList cells;
            for (const QVariant& value : row)
                cells << (value.isValid() ? value.toString() : QStringLiteral("<null>"));
            std::printf("%s\n", qPrintable(cells.join(u'\t')));
        }
        db.Close();
    } catch (const DbError& e) {
        PrintError(QString::fromUtf8(e.what()));
        return ExitFailure;
    }
    return 0;
}

// One line from standard input, without echo when a person types it.
std::optional<QByteArray> ReadPassword(const QString& user) {
    // The prompt and the echo change happen only when stdin is a terminal; piped input is read as
    // it is, with no prompt.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "New password for %s: ", qPrintable(user));
        std::fflush(stderr);
        // The terminal settings are saved so they can be restored exactly after the line is read,
        // whether or not the read succeeded.
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH discards input typed ahead, so characters typed before the prompt do not
        // become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // A newline goes to stderr because the user's Enter was not echoed.
        std::fputc('\n', stderr);
    }
    // nullopt only when no line could be read at all; an empty line gives an empty array, which
    // Reader also refuses.
    if (!read)
        return std::nullopt;
    // A carriage return from a CRLF line ending is not part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QByteArray::fromStdString(line);
}

// What the server knows of an account before it is made a reader.
struct Account {
    // Set once the user table returns any row for the name.
    bool exists = false;
    bool administrator = false; // by the server's own word
    bool owner = false;         // of this database: its rights cannot be taken
};

// Queries the server's user table for the name and the database's owner; administrator stays true
// once any matching row says so.
Account LookUp(Database& db, const QString& user) {
    Account account;
    DbStatement users(db, QStringLiteral("select SEC$ADMIN from SEC$USERS where SEC$USER_NAME = :NAME"));
    for (const DbStatement::Row& row : users.Run({user})) {
        account.exists = true;
        account.administrator = account.administrator || row.value(0).toBool();
    }
    DbStatement owner(db, QStringLiteral("select trim(MON$OWNER) from MON$DATABASE"));
    for (const DbStatement::Row& row : owner.Run({}))
        account.owner = row.value(0).toString() == user;
    return account;
}

// One line of the report; readsTheConfiguration is true only for a plain SELECT on CONFIG or
// SYSTEMS, the two grants Reader makes.
struct Right {
    QString text;
    bool readsTheConfiguration = false;
};

// Turns a one-letter privilege code into words: S on SYSTEMS gives "SELECT on SYSTEMS", and M on a
// role R gives "member of role R"; a letter not in the map is shown as it is.
QString RightText(const QString& privilege, const QString& object, bool grantOption) {
    static const QMap<QString, QString> names = {
        {"S", "SELECT"},  {"I", "INSERT"}, {"U", "UPDATE"}, {"D", "DELETE"}, {"R", "REFERENCES"},
        {"X", "EXECUTE"}, {"G", "USAGE"},  {"C", "CREATE"}, {"L", "ALTER"},  {"O", "DROP"},
    };
    QString text = privilege == QLatin1String("M")
                       ? QStringLiteral("member of role %1").arg(object)
                       : QStringLiteral("%1 on %2").arg(names.value(privilege, privilege), object);
    if (grantOption)
        text += QStringLiteral(" (with grant option)");
    return text;
}

// What user may do in the database by grants to it and to everyone, as the
// engine lists them; the system's own objects, which every login may read,
// are left out.
QList<Right> RightsOf(const QString& name, const QString& user) {
    // Opens a connection of its own, separate from the one Reader has already closed.
    Database db;
    db.SetDatabaseName(name);
    db.Open();
    // coalesce makes a missing grant option read as 0, that is, no grant option.
    DbStatement query(db, QStringLiteral("select trim(RDB$USER), trim(RDB$PRIVILEGE), trim(RDB$RELATION_NAME), "
                                         "coalesce(RDB$GRANT_OPTION, 0) from RDB$USER_PRIVILEGES "
                                         "where RDB$USER_TYPE = 8 and RDB$USER in (:NAME, 'PUBLIC') "
                                         "and RDB$RELATION_NAME not starting with 'RDB$' "
                                         "and RDB$RELATION_NAME not starting with 'MON$' "
                                         "and RDB$RELATION_NAME not starting with 'SEC$' "
                                         "order by 1 desc, 3, 2"));
    QList<Right> rights;
    for (const DbStatement::Row& row : query.Run({user})) {
        const QString privilege = row.value(1).toString();
        const QString object = row.value(2).toString();
        const bool grantOption = row.value(3).toLongLong() != 0;
        Right right{RightText(privilege, object, grantOption)};
        // Rights granted to PUBLIC rather than to user are marked as such, since every login has
        // them.
        if (row.value(0).toString() != user)
            right.text += QStringLiteral(", as everyone (PUBLIC)");
        // Anything else, including SELECT with grant option or any right on another table, counts
        // as more than reading.
        right.readsTheConfiguration = privilege == QLatin1String("S") && !grantOption &&
                                      (object == QLatin1String("CONFIG") || object == QLatin1String("SYSTEMS"));
        rights << right;
    }
    db.Close();
    return rights;
}

int Reader(QStringList args) {
    // --existing may appear anywhere; removing it first leaves only the positional arguments to
    // check.
    const bool existing = args.removeAll(QStringLiteral("--existing")) > 0;
    for (const QString& arg : std::as_const(args)) {
        // Any other argument starting with a dash is an unknown option, never a user name.
        if (arg.startsWith(u'-'))
            return Usage(QStringLiteral("unknown option %1").arg(arg));
    }
    if (args.size() != 2)
        return Usage(QStringLiteral("reader needs the database and the user name"));
    const QString& name = args[0];
    // Accounts exist only on a server, so the name of a file for the embedded engine is refused
    // before any connection is opened.
    if (!IsServerName(name)) {
        PrintError(QStringLiteral("%1 is a file for the embedded engine; accounts exist only on a server "
                                  "(host:/path/data.fdb)")
                       .arg(name));
        return ExitFailure;
    }
    // Statements that manage users take no parameters: the name is checked
    // and the password quoted instead.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!identifier.match(args[1]).hasMatch())
        return Usage(
            QStringLiteral("'%1' is not a plain user name (a letter, then letters, digits, _ or $)").arg(args[1]));
    // Upper-cased, as SQL folds unquoted names, so the checks and the grants below all use the
    // same form.
    const QString user = args[1].toUpper();
    // Refused before any connection is made.
    if (user == QLatin1String("SYSDBA")) {
        PrintError(QStringLiteral("SYSDBA is the server's administrator; it is never made a reader"));
        return ExitFailure;
    }
    std::optional<QByteArray> password;
    QList<Right> rights;
    try {
        Database db;
        db.SetDatabaseName(name);
        db.Open();
        // All three refusals come before the password is read and before anything changes.
        const Account account = LookUp(db, user);
        if (account.administrator) {
            PrintError(QStringLiteral("%1 is an administrator of the server; it is never made a reader").arg(user));
            return ExitFailure;
        }
        if (account.owner) {
            PrintError(QStringLiteral("%1 owns %2, and an owner's rights cannot be taken; it is never made a reader")
                           .arg(user, name));
            return ExitFailure;
        }
        if (account.exists && !existing) {
            PrintError(QStringLiteral("%1 is an account already. Made a reader, it gets a new password and loses "
                                      "every right it has in this database; add --existing to do that")
                           .arg(user));
            return ExitFailure;
        }
        // The password is read only once the account is known to be one that may be made a reader.
        password = ReadPassword(user);
        if (!password || password->isEmpty()) {
            PrintError(QStringLiteral("no password on standard input"));
            return ExitFailure;
        }
        QString quoted = QString::fromUtf8(*password);
        // Single quotes are doubled so the password stays one SQL string literal; for example,
        // it's becomes it''s.
        quoted.replace(u'\'', QStringLiteral("''"));
        // create or alter makes a new account, or gives an existing one the new password.
        DbStatement(db, QStringLiteral("create or alter user %1 password '%2'").arg(user, quoted)).Run({});
        // Roles go with it: a role named at sign-in would bring its rights back.
        DbStatement(db, QStringLiteral("revoke all on all from user %1").arg(user)).Run({});
        // Only the two configuration tables are granted, SELECT only and without grant option,
        // which is exactly what readsTheConfiguration accepts.
        for (const char* table : {"CONFIG", "SYSTEMS"})
            DbStatement(db, QStringLiteral("grant select on %1 to user %2").arg(QLatin1String(table), user)).Run({});
        db.Close();
        // Read back once committed, as any later sign-in will find them.
        rights = RightsOf(name, user);
    } catch (const DbError& e) {
        // The server may quote what it could not take.
        QString text = QString::fromUtf8(e.what());
        // The password is masked as *** only when one was read and it is not empty.
        if (password && !password->isEmpty())
            text.replace(QString::fromUtf8(*password), QStringLiteral("***"));
        PrintError(text);
        return ExitFailure;
    }
    // all_of is true on an empty list, so a user left with no listed rights is reported as only
    // reading.
    const bool onlyReads =
        std::all_of(rights.cbegin(), rights.cend(), [](const Right& right) { return right.readsTheConfiguration; });
    std::printf(onlyReads ? "%s may now read %s:\n" : "%s can still do more than read %s:\n", qPrintable(user),
                qPrintable(name));
    for (const Right& right : std::as_const(rights))
        std::printf("  %s\n", qPrintable(right.text));
    // Exit status 1 when anything beyond the two reads remains, for example a grant to PUBLIC, so
    // scripts can tell the two outcomes apart.
    return onlyReads ? 0 : ExitFailure;
}

} // namespace

int main(int argc, char** argv) {
    // The environment's locale, as the Qt programs take it; the database
    // layer makes its character types UTF-8 before the engine's first call.
    std::setlocale(LC_ALL, "");
    QStringList args;
    // Each argument is decoded from the local 8-bit encoding into a QString.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return Usage();
    // The first argument picks the command, and the rest go to it unchanged.
    const QString command = args.takeFirst();
    if (command == QLatin1String("create"))
        return Create(args);
    if (command == QLatin1String("exec"))
        return Exec(args);
    if (command == QLatin1String("reader"))
        return Reader(args);
    if (command == QLatin1String("detect"))
        return dbtool::Detect(args);
    // Help goes to stdout with exit status 0; every other Usage path writes to stderr and returns
    // 2.
    if (command == QLatin1String("-h") || command == QLatin1String("--help")) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    return Usage(QStringLiteral("unknown command %1").arg(command));
}
