#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace ludora {

// One emulator for one system, as tried through the front end: where the
// program may be installed, the flags that start a game from a file without
// a question, the file masks and the way it closes.
struct KnownEmulator {
    QString name;   // the row's display name, "NES (FCEUX)"
    QString folder; // short ROM-folder name, "nes"
    QStringList programs;  // names on PATH, in /usr/games and /usr/local/games
    QStringList flatpaks;  // application ids, started by their export launcher
    QStringList snaps;     // names under /snap/bin
    QStringList appImages; // file name patterns in ~/Applications and ~/.local/bin
    QString core;          // a libretro core file: the program is RetroArch
    QString flags;
    QStringList masks;
    bool closeUsingWmClose = true;
    QString closeRequest; // how it answered the window's close request
    QString sigterm;      // how it answered SIGTERM
    QString needs;        // firmware or BIOS, for the owner to read
    QStringList firmware; // files of which any one meets the need
    QString package;      // the Debian package(s) that install it
    QString notes;
};

// The catalogue compiled into the programs.
QList<KnownEmulator> KnownEmulatorCatalogue();
// The catalogue's format, for the catalogue itself and for tests. Throws
// std::runtime_error naming the line of a malformed entry.
QList<KnownEmulator> ParseKnownEmulators(const QString& text);

// Where to look. Fixed system folders (/usr/games, /snap/bin, the flatpak
// exports, Debian's libretro folder, the firmware) are read below root;
// PATH's folders and home are taken as given.
struct EmulatorSearchPlaces {
    QString root;
    QStringList path;
    QString home;

    // This machine, from PATH and HOME; the root from LUDORA_EMULATOR_ROOT.
    static EmulatorSearchPlaces FromEnvironment();
};

struct KnownEmulatorMatch {
    KnownEmulator entry;
    QString program; // full path of the program found; empty: not installed
    QString core;    // full path of the core found, for RetroArch entries
    QString commandLine;
    bool firmwareMissing = false;

    bool Found() const { return !program.isEmpty(); }
    // What to install when it is not found.
    QString InstallHint() const;
};

// Every entry of the catalogue in its order, found or not. Looks at files
// only; never starts a program.
QList<KnownEmulatorMatch> FindKnownEmulators(const QList<KnownEmulator>& catalogue,
                                             const EmulatorSearchPlaces& places);

} // namespace ludora
