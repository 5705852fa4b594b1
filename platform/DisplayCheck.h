#pragma once

namespace ludora::platform {

// Whether the programs' X display can be opened; when not, says so in one
// line on stderr (instead of the toolkit's abort) and returns false.
bool DisplayReachable(const char* program);

} // namespace ludora::platform
