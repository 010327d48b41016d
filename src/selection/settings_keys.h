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

// The four settings every start judges.
inline constexpr std::string_view kSelectionKeys[] = {kStrategyKey, kVersionKey, kFlagKey, kOriginVersionKey};
// What the library judges and writes over: the four and the crash guard's two. A guard's count
// lands only on the count it read, so that two starts at once never both take it for their own.
inline constexpr std::string_view kJudgedKeys[] = {kStrategyKey,      kVersionKey,         kFlagKey,
                                                   kOriginVersionKey, kMaxFailedStartsKey, kFailedStartsKey};

}  // namespace zx
