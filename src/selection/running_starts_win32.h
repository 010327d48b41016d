// Windows: what tells a counted start still running from one that ended without going well. Each
// counted start makes a named event, named after the settings file and the start's number, and
// holds it while its process runs (Windows closes it when the process ends, however it ends) or
// until the start has gone well. The names live in the session's namespace, where this user's
// players run; kernel.ini itself holds only the counts, so the tool and updaters read it as before.
#pragma once
#include <cstdint>
#include <string>

#include "win32_handles.h"

namespace zx {

// More players of one user running at once than any machine runs: a start looks at no more of the
// latest counts than this.
inline constexpr std::int32_t kMaxRunningStartsLooked = 64;

// The object of the start counted as number; null when it cannot be made (the start then looks
// like one that failed, as every start did before it was numbered).
UniqueKernelObject MarkStartRunning(const std::string& settingsPath, std::int32_t number);
// How many of the latest count starts (numbered newest, newest - 1, and so on down to 1) are still
// running.
std::int32_t RunningCountedStarts(const std::string& settingsPath, std::int32_t newest, std::int32_t count);

}  // namespace zx
