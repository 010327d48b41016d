// The names in kernel.ini the library reads and writes, each spelled here once.
#pragma once
#include <string_view>

namespace zx {

inline constexpr char kKernelSection[] = "kernel";
inline constexpr char kStrategyKey[] = "strategy";
inline constexpr char kVersionKey[] = "version";
inline constexpr char kFlagKey[] = "flag";
inline constexpr char kOriginVersionKey[] = "origin_version";
// The crash guard: 0 or absent (or negative) leaves it off; N > 0 lets an update crash N starts.
inline constexpr char kMaxFailedStartsKey[] = "max_failed_starts";
// Kept by the library: starts of the update that began and have not (yet) been seen to go well.
inline constexpr char kFailedStartsKey[] = "failed_starts";
// Kept by the library: every start it has counted, ever. A start's own number among them tells
// its good start which counts were made after its own, and names the object that shows the start
// still running.
inline constexpr char kCountedStartsKey[] = "counted_starts";

// The four settings every start judges.
inline constexpr std::string_view kSelectionKeys[] = {kStrategyKey, kVersionKey, kFlagKey, kOriginVersionKey};
// What the library judges and writes over: the four and the crash guard's limit. The guard's
// counts (failed_starts, counted_starts) are not among them: each count and each good start goes on
// from the counts the file holds as it writes, so another player's count is no change of settings.
inline constexpr std::string_view kJudgedKeys[] = {kStrategyKey, kVersionKey, kFlagKey, kOriginVersionKey,
                                                   kMaxFailedStartsKey};

}  // namespace zx
