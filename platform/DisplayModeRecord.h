#pragma once

#include "platform/DisplayMode.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ludora::platform {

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
