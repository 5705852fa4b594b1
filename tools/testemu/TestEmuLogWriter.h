#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace ludora::testemu {

// The log is a flat list of NUL-terminated fields, read as key/value pairs:
// pid, cwd, one arg per argument, child (when one was started), then end;
// closed records follow as windows accept a close request. Arguments cannot
// hold NUL bytes, so every other byte is stored as it is.

// Writes everything before end in one go and syncs it to disk.
bool WriteStartRecords(const QByteArray& path, const QList<QPair<QByteArray, QByteArray>>& records);
// Appends one key/value pair and syncs it; does nothing for an empty path.
bool AppendRecord(const QByteArray& path, const QByteArray& key, const QByteArray& value);

} // namespace ludora::testemu
