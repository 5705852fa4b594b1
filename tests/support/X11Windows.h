#pragma once

#include <QString>

#include <sys/types.h>

typedef struct _XDisplay Display;

namespace ludora::test {

// Whether pid shows a viewable top-level window titled name (_NET_WM_NAME),
// also inside a window manager's frame, asked on the given connection.
// Windows vanishing meanwhile are skipped.
bool HasViewableWindow(Display* display, pid_t pid, const QString& name);
// The same over a connection of its own.
bool HasWindow(pid_t pid, const QString& name);
// The window itself, or 0.
unsigned long FindViewableWindow(Display* display, pid_t pid, const QString& name);

} // namespace ludora::test
