/*
 * Turns the catalogue text, made of [Name] sections with key = value lines, into KnownEmulator
 * entries and then looks for each one on disk. The parser adds keys only to the last entry opened
 * and checks an entry when the next header starts and once more at the end. KnownEmulatorCatalogue
 * parses the built-in text once and returns copies of it. FindKnownEmulators takes each entry
 * together with an EmulatorSearchPlaces, looks for a program, then a core for RetroArch entries,
 * then firmware, and builds a command line only when a program was found.
 */
#include "shared/KnownEmulators.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace ludora {

// The data file's text, made at build time.
extern const char* const KnownEmulatorsText;

namespace {

// An absolute path that FindCore puts after places.root, so a mounted system is searched in its
// own libretro folder.
const QLatin1String DebianCores("/usr/lib/x86_64-linux-gnu/libretro");

// The line is counted from 1, as the parser counts it.
[[noreturn]] void Malformed(int line, const QString& what) {
    throw std::runtime_error(QStringLiteral("known emulators, line %1: %2").arg(line).arg(what).toStdString());
}

// Whitespace runs separate the words and empty parts are dropped: "  a  b " gives {"a", "b"}.
QStringList Words(const QString& value) {
    return value.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Called with the line of the entry's [Name] header, so the error points at the entry and not at
// the line where it ended.
void Check(const KnownEmulator& e, int line) {
    if (e.folder.isEmpty() || e.masks.isEmpty() || e.package.isEmpty())
        Malformed(line, QStringLiteral("'%1' needs folder, masks and package").arg(e.name));
    if (e.programs.isEmpty() && e.flatpaks.isEmpty() && e.snaps.isEmpty() && e.appImages.isEmpty())
        Malformed(line, QStringLiteral("'%1' names no program").arg(e.name));
}

// A regular file (or a link to one) that may be run.
bool IsProgram(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Only spaces and tabs make a path quoted; a path that already contains a quote is left as it is.
QString Quoted(const QString& path) {
    return path.contains(u' ') || path.contains(u'\t') ? u'"' + path + u'"' : path;
}

// The first match wins, in this order: each program name through every folder, then flatpak ids,
// snaps and AppImages. A program listed earlier therefore beats a later one even when the later
// one sits in an earlier folder.
QString FindProgram(const KnownEmulator& e, const EmulatorSearchPlaces& places) {
    QStringList folders = places.path;
    // Debian's games are not on root's PATH.
    folders << places.root + QStringLiteral("/usr/games") << places.root + QStringLiteral("/usr/local/games");
    for (const QString& name : e.programs) {
        for (const QString& folder : folders) {
            if (!folder.isEmpty() && IsProgram(folder + u'/' + name))
                return QDir::cleanPath(folder + u'/' + name);
        }
    }
    for (const QString& id : e.flatpaks) {
        // The system-wide export folder below root comes first, then the user's own.
        for (const QString& exports : {places.root + QStringLiteral("/var/lib/flatpak/exports/bin"),
                                       places.home + QStringLiteral("/.local/share/flatpak/exports/bin")}) {
            if (IsProgram(exports + u'/' + id))
                return QDir::cleanPath(exports + u'/' + id);
        }
    }
    for (const QString& name : e.snaps) {
        const QString snap = places.root + QStringLiteral("/snap/bin/") + name;
        if (IsProgram(snap))
            return snap;
    }
    for (const QString& folder : {places.home + QStringLiteral("/Applications"), places.home + QStringLiteral("/.local/bin")}) {
        const QDir dir(folder);
        for (const QString& pattern : e.appImages) {
            // Release names carry versions and differ in case.
            QStringList names = dir.entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
            for (auto it = names.crbegin(); it != names.crend(); ++it) {
                if (IsProgram(dir.filePath(*it)))
                    return QDir::cleanPath(dir.filePath(*it));
            }
        }
    }
    return {};
}

// Only existence as a regular file is checked, not the execute bit; the folder below root is tried
// before the one in home.
QString FindCore(const QString& core, const EmulatorSearchPlaces& places) {
    for (const QString& folder : {places.root + DebianCores, places.home + QStringLiteral("/.config/retroarch/cores")}) {
        const QString path = folder + u'/' + core;
        if (QFileInfo(path).isFile())
            return QDir::cleanPath(path);
    }
    return {};
}

bool AnyExists(const QStringList& files, const EmulatorSearchPlaces& places) {
    for (const QString& file : files) {
        // "~/x" becomes home + "/x"; every other name is put after root, so firmware names are
        // written as absolute paths.
        const QString path = file.startsWith(QLatin1String("~/")) ? places.home + file.mid(1) : places.root + file;
        const QFileInfo info(path);
        // The file name is used as a QDir name filter, so wildcards such as "*.bin" match any one
        // file in that folder.
        const QStringList matches = QDir(info.path()).entryList({info.fileName()}, QDir::Files);
        if (!matches.isEmpty())
            return true;
    }
    return false;
}

} // namespace

QList<KnownEmulator> ParseKnownEmulators(const QString& text) {
    QList<KnownEmulator> entries;
    int entryLine = 0;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        // Lines are trimmed, so indentation is allowed, and '#' marks a comment only at the start
        // of a line.
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || line.size() < 3)
                Malformed(number, QStringLiteral("an entry's name is [Name]"));
            // The entry before this one is complete now and is checked before the new one starts.
            if (!entries.isEmpty())
                Check(entries.last(), entryLine);
            entries.append(KnownEmulator{});
            entries.last().name = line.mid(1, line.size() - 2).trimmed();
            // The column holds 50 characters.
            if (entries.last().name.size() > 50)
                Malformed(number, QStringLiteral("a display name has at most 50 characters"));
            entryLine = number;
            continue;
        }
        // The line is split at the first '=', so a value such as flags may contain '=' itself.
        const qsizetype equals = line.indexOf(u'=');
        // A key line that appears before any [Name] header has no entry to go into.
        if (equals < 0 || entries.isEmpty())
            Malformed(number, QStringLiteral("expected key = value inside an entry"));
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        KnownEmulator& e = entries.last();
        // A key given twice keeps its last value; list keys are replaced, not added to.
        if (key == QLatin1String("folder"))
            e.folder = value;
        else if (key == QLatin1String("program"))
            e.programs = Words(value);
        else if (key == QLatin1String("flatpak"))
            e.flatpaks = Words(value);
        else if (key == QLatin1String("snap"))
            e.snaps = Words(value);
        else if (key == QLatin1String("appimage"))
            e.appImages = Words(value);
        else if (key == QLatin1String("core"))
            e.core = value;
        else if (key == QLatin1String("flags"))
            e.flags = value;
        else if (key == QLatin1String("masks"))
            e.masks = Words(value);
        else if (key == QLatin1String("close")) {
            if (value != QLatin1String("wm_close") && value != QLatin1String("sigterm"))
                Malformed(number, QStringLiteral("close is wm_close or sigterm"));
            e.closeUsingWmClose = value == QLatin1String("wm_close");
        } else if (key == QLatin1String("close-request"))
            e.closeRequest = value;
        else if (key == QLatin1String("sigterm"))
            e.sigterm = value;
        else if (key == QLatin1String("needs"))
            e.needs = value;
        else if (key == QLatin1String("firmware"))
            e.firmware = Words(value);
        else if (key == QLatin1String("package"))
            e.package = value;
        else if (key == QLatin1String("notes"))
            e.notes = value;
        else
            Malformed(number, QStringLiteral("unknown key '%1'").arg(key));
    }
    // The last entry has no header after it to trigger its check.
    if (!entries.isEmpty())
        Check(entries.last(), entryLine);
    return entries;
}

QList<KnownEmulator> KnownEmulatorCatalogue() {
    // Parsed on the first call only. If the built-in text is malformed, the exception leaves the
    // static uninitialised, so the next call parses it again and throws again.
    static const QList<KnownEmulator> catalogue = ParseKnownEmulators(QString::fromUtf8(KnownEmulatorsText));
    return catalogue;
}

EmulatorSearchPlaces EmulatorSearchPlaces::FromEnvironment() {
    EmulatorSearchPlaces places;
    // A cabinet's system mounted elsewhere, or a made-up one.
    places.root = QDir::cleanPath(QString::fromLocal8Bit(qgetenv("LUDORA_EMULATOR_ROOT")));
    if (places.root == QLatin1String("/") || places.root == QLatin1String("."))
        places.root.clear();
    places.path = QString::fromLocal8Bit(qgetenv("PATH")).split(u':', Qt::SkipEmptyParts);
    places.home = QDir::homePath();
    return places;
}

// With package "pkg" and flatpaks {"a.b.C"} the hint is "apt install pkg or flatpak install
// a.b.C"; an entry with neither gives "".
QString KnownEmulatorMatch::InstallHint() const {
    QStringList ways;
    if (!entry.package.isEmpty())
        ways << QStringLiteral("apt install %1").arg(entry.package);
    for (const QString& id : entry.flatpaks)
        ways << QStringLiteral("flatpak install %1").arg(id);
    return ways.join(QStringLiteral(" or "));
}

QList<KnownEmulatorMatch> FindKnownEmulators(const QList<KnownEmulator>& catalogue,
                                             const EmulatorSearchPlaces& places) {
    QList<KnownEmulatorMatch> matches;
    for (const KnownEmulator& e : catalogue) {
        KnownEmulatorMatch m;
        m.entry = e;
        m.program = FindProgram(e, places);
        // For a RetroArch entry a missing core clears the program, so the entry counts as not
        // found even when RetroArch itself is installed.
        if (!e.core.isEmpty()) {
            m.core = FindCore(e.core, places);
            // RetroArch without the system's core starts no game.
            if (m.core.isEmpty())
                m.program.clear();
        }
        if (m.Found()) {
            // For example program "/usr/bin/retroarch", core "/c/x.so" and flags "-f" give
            // "/usr/bin/retroarch -L /c/x.so -f". The flags go in as written, without quoting.
            QStringList words{Quoted(m.program)};
            if (!m.core.isEmpty())
                words << QStringLiteral("-L") << Quoted(m.core);
            if (!e.flags.isEmpty())
                words << e.flags;
            m.commandLine = words.join(u' ');
        }
        // Checked only when the entry names a need; with a need and an empty firmware list,
        // AnyExists finds nothing and the firmware counts as missing.
        m.firmwareMissing = !e.needs.isEmpty() && !AnyExists(e.firmware, places);
        matches.append(m);
    }
    return matches;
}

} // namespace ludora
