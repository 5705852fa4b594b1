/*
 * Carries out the detect command: it finds the known emulators installed here, adds a SYSTEMS row
 * and a ROM folder for each one whose command line is not stored yet, and prints a table of what
 * it found. Detection runs first and without the database, so a failure there changes nothing. The
 * stored rows are then read into a map from command line to ROM folder. The map both skips
 * existing entries and, being updated after each insert, stops one run from adding the same
 * command line twice. Each row is committed on its own, so rows added before an error stay, and
 * the table printed on error lists them.
 */
#include "tools/dbtool/Detect.h"

#include "shared/ConfigStore.h"
#include "shared/DataSet.h"
#include "shared/Database.h"
#include "shared/KnownEmulators.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace ludora::dbtool {

namespace {

struct Line {
    QString name, commandLine, romFolder, note;
};

// Pads the first three columns to their widest entry, header included; a negative width makes
// QString::arg pad on the right, so text is left-aligned. The note is last and unpadded, and
// trimmed drops the trailing spaces a row with an empty note would leave.
void PrintTable(const QList<Line>& lines) {
    const Line header{QStringLiteral("Display name"), QStringLiteral("Command line"), QStringLiteral("ROM folder"),
                      QStringLiteral("Note")};
    qsizetype widths[3] = {header.name.size(), header.commandLine.size(), header.romFolder.size()};
    for (const Line& l : lines) {
        widths[0] = std::max(widths[0], l.name.size());
        widths[1] = std::max(widths[1], l.commandLine.size());
        widths[2] = std::max(widths[2], l.romFolder.size());
    }
    auto print = [&](const Line& l) {
        const QString text = QStringLiteral("%1  %2  %3  %4")
                                 .arg(l.name, int(-widths[0]))
                                 .arg(l.commandLine, int(-widths[1]))
                                 .arg(l.romFolder, int(-widths[2]))
                                 .arg(l.note);
        std::printf("%s\n", qPrintable(text.trimmed()));
    };
    print(header);
    for (const Line& l : lines)
        print(l);
}

} // namespace

int Detect(const QStringList& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "ludora-dbtool: detect needs the database and the ROM root folder\n");
        return 2;
    }
    const QString& name = args[0];
    // Made absolute and cleaned, so the stored folders do not depend on the working directory; for
    // example, roms/../roms/ run from /data gives /data/roms.
    const QString romRoot = QDir::cleanPath(QFileInfo(args[1]).absoluteFilePath());

    QList<KnownEmulatorMatch> found;
    try {
        for (const KnownEmulatorMatch& m :
             FindKnownEmulators(KnownEmulatorCatalogue(), EmulatorSearchPlaces::FromEnvironment())) {
            // Only matches whose emulator was located on this machine are kept.
            if (m.Found())
                found.append(m);
        }
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "ludora-dbtool: %s\n", e.what());
        return 1;
    }
    if (found.isEmpty()) {
        std::printf("No known emulator is installed on this machine; nothing was added.\n");
        return 0;
    }

    QList<Line> lines;
    int added = 0;
    try {
        Database db;
        db.SetDatabaseName(name);
        db.Open();
        DataSet systems(db);
        SetUpSystemsDataSet(systems, ConfigAccess::ReadWrite);
        systems.Open();
        // Compared as stored: a row the owner changed by hand is the owner's.
        QHash<QString, QString> standing; // command line -> its ROM folder
        // Every existing row is loaded, one entry per distinct command line, before anything is
        // inserted.
        for (int row = 0; row < systems.RecordCount(); ++row)
            standing.insert(systems.StringAt(row, QStringLiteral("COMMANDLINE")).trimmed(),
                            systems.StringAt(row, QStringLiteral("ROMFOLDER")));

        for (const KnownEmulatorMatch& m : found) {
            // For example, a root of /data/roms and an entry folder of arcade give
            // /data/roms/arcade/, with a trailing slash.
            const QString folder = romRoot + u'/' + m.entry.folder + u'/';
            Line line{m.entry.name, m.commandLine, folder, {}};
            if (standing.contains(m.commandLine)) {
                line.romFolder = standing.value(m.commandLine);
                line.note = QStringLiteral("already there");
            } else {
                // The folder is made before the row is written, so no row is added for a folder
                // that could not be created.
                if (!QDir().mkpath(folder))
                    throw std::runtime_error(QStringLiteral("could not create %1").arg(folder).toStdString());
                systems.Insert();
                // The new folder becomes both the working folder and the ROM folder of the row.
                WriteSystemSettings(systems, {m.entry.name, JoinExtensionList(m.entry.masks), m.commandLine, folder,
                                              folder, m.entry.closeUsingWmClose ? 1 : 0});
                systems.PostAndCommit();
                standing.insert(m.commandLine, folder);
                line.note = QStringLiteral("added");
                ++added;
            }
            // The firmware warning is added whether the row was new or already there.
            if (m.firmwareMissing)
                line.note += QStringLiteral("; firmware needed: ") + m.entry.needs;
            lines.append(line);
        }
        db.Close();
    } catch (const std::runtime_error& e) {
        // DbError too, with the engine's or the server's words.
        PrintTable(lines);
        std::fprintf(stderr, "ludora-dbtool: %s\n", e.what());
        return 1;
    }
    PrintTable(lines);
    std::printf("%d known emulator(s) found, %d added. Put each system's games into its ROM folder.\n",
                int(lines.size()), added);
    return 0;
}

} // namespace ludora::dbtool
