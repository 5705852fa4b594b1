#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ludora::platform {

struct ScreenMode {
    int width = 0;
    int height = 0;
    int refreshHz = 0; // rounded; 0 where the server has no timing (Xvfb)
};

// The display mode of the primary output, or of the first connected output
// when none is primary, through XRandR. Each call opens its own short X
// connection, so no Qt is needed and nothing is cached between calls.
class DisplayMode {
public:
    // nullopt when there is no X server, no RandR or no active output.
    static std::optional<ScreenMode> Current();

    // Switches to a width x height mode, preferring one whose rounded rate is
    // refreshHz, else the current mode when it has that size, else the
    // fastest one. The screen is resized to match. False when the output has
    // no such mode or the server refused; X errors never end the program.
    static bool Switch(int width, int height, int refreshHz);

    // The widest and the tallest size among the output's modes: no mode can
    // show more. nullopt as for Current().
    static std::optional<ScreenMode> Largest();

    // The output's preferred mode, else the first it lists: what the screen
    // goes back to when the mode to give back is unknown. nullopt as for
    // Current().
    static std::optional<ScreenMode> Preferred();
};

// The mode found before a takeover, kept in a file of the user's private
// runtime folder while the takeover lasts, so that a start after a crash can
// give the owner's mode back rather than take the crashed run's for his.
class DisplayModeRecord {
public:
    enum class State {
        Absent, // no record: the last run gave the screen back
        Valid,  // a mode to give back
        Bad,    // something is there, but not a record Write() made
    };
    struct Content {
        State state = State::Absent;
        ScreenMode mode; // when Valid
    };

    // False when there is no private folder or the file cannot be written.
    static bool Write(const ScreenMode& mode);
    // What a run left behind. Only a small regular file of this user's, that
    // no one else may write, holding what Write() writes is Valid; a link is
    // not followed, and a FIFO, a device or a folder is not waited on: they
    // are Bad.
    static Content Inspect();
    // The mode of a Valid record, else nullopt.
    static std::optional<ScreenMode> Read();
    static void Remove();
    // Moves a bad record out of the way to the same name with ".bad" added
    // (replacing an older one), so it is not read again and is kept for a
    // look. False when it could not be moved.
    static bool SetAside();
    // Where the record of this display lives; empty without a private folder.
    static QString Path();

    // The mode in a record's text; nullopt unless it is exactly "W H RATE\n"
    // with sizes an X screen can have.
    static std::optional<ScreenMode> ParseRecord(const QByteArray& text);

    // Far more than the longest record Write() makes.
    static constexpr int MaxRecordSize = 64;
};

} // namespace ludora::platform
