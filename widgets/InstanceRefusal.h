#pragma once

namespace ludora::platform {
class InstanceGuard;
}

#include <QString>

namespace ludora::widgets {

// The refusal box's text.
QString AlreadyRunningText();

// guard.Acquire(), and when refused the refusal box both programs show;
// nothing else of the program has run by then, so the box brings its own
// application object.
bool AcquireOrRefuse(platform::InstanceGuard& guard, int& argc, char** argv);

} // namespace ludora::widgets
