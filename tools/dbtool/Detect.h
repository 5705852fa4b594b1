#pragma once

#include <QStringList>

namespace ludora::dbtool {

// `detect <database> <romroot>`: one SYSTEMS row per known emulator found on
// this machine whose command line is not there yet, each with its ROM folder
// under romroot. Prints what it found; returns the exit status.
int Detect(const QStringList& args);

} // namespace ludora::dbtool
