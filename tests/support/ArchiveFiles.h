#pragma once

// Files and 7z sets for the archive tests, handled by bytes so that names
// that are not UTF-8 survive.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace ludora::test {

// The file's bytes, or "<missing>" when it cannot be opened.
QByteArray ReadBytes(const QByteArray& path);
// Writes the file whole; a failure fails the test.
void WriteBytes(const QByteArray& path, const QByteArray& content);
// Creates files (empty) and folders ("name/") below root, root included; a
// file that cannot be made fails the test.
void MakeFiles(const QString& root, const QStringList& names);
// Runs the 7z tool in folder; false (with its output) when it fails.
testing::AssertionResult SevenZipTool(const QString& folder, const QStringList& args);

} // namespace ludora::test
