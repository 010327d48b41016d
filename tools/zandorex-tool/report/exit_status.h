// How every command ends, as its exit status.
#pragma once

namespace zx::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the check failed, or the command could not do its work
inline constexpr int kExitUsage = 2;   // the command line is wrong

}  // namespace zx::tool
