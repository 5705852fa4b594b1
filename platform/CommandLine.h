#pragma once

#include <QString>
#include <QStringList>

namespace ludora::platform {

// Splits a stored launch command line into an argument vector without a
// shell, so a game file name can never add, drop or change an argument.
// Blanks (space, tab) separate words; double quotes group and are removed,
// also inside a word (a"b c"d -> ab cd); an unclosed quote runs to the end;
// "" yields an empty word only when it stands alone. Nothing else is special:
// $, backquote, ;, |, &, <, >, *, ~ and backslash stay literal.
QStringList SplitCommandLine(const QString& commandLine);

} // namespace ludora::platform
