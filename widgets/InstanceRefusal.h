#pragma once

namespace ludora::platform {
class InstanceGuard;
}

namespace ludora::widgets {

// guard.Acquire(), and when refused the refusal box both programs show;
// nothing else of the program has run by then, so the box brings its own
// application object.
bool AcquireOrRefuse(platform::InstanceGuard& guard, int& argc, char** argv);

} // namespace ludora::widgets
