#pragma once

#include "platform/UniqueFd.h"

#include <QString>

namespace ludora::platform {

// Keeps what a started program writes to its standard output and error in a
// file, so an owner can read why a game did not start. Only the first
// maxBytes are kept; the rest is read and dropped, so the program never
// blocks on a full pipe, and a program that writes without end cannot fill
// the disk.
class OutputLog {
public:
    // Replaces the file at path with an empty one (a new file: a program of
    // an earlier start that still writes goes on into the old one) and
    // returns the write end of a pipe whose reader copies into it. Give it to
    // the program as its output and close it here once the program runs.
    // Invalid when the file or the pipe cannot be made.
    static UniqueFd Begin(const QString& path, qint64 maxBytes = DefaultMaxBytes);
    static constexpr qint64 DefaultMaxBytes = 1 << 20;
};

} // namespace ludora::platform
