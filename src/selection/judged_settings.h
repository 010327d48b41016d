// Writes into [kernel] that land only on the settings a start judged. Between a start's reading of
// kernel.ini and its write, an updater may rename a new kernel.ini into place; a write made
// blindly would then switch off, or miscount, the update the updater has just configured.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_settings.h"

namespace zx {

struct SettingWrite {
  std::string key;  // in section kernel
  std::int32_t value = 0;
};

enum class JudgedWrite {
  Written,   // the file still held what was judged, and every write was made
  Changed,   // the file holds other settings than those judged (or none now): nothing written
  Failed,    // the lock stayed held past its wait, the file could not be held or read whole, or a
             // write failed: nothing more written
};

// The four settings every start judges.
inline constexpr std::string_view kSelectionKeys[] = {"strategy", "version", "flag", "origin_version"};
// What the library judges and writes over: the four and the crash guard's limit. The guard's
// counts (failed_starts, counted_starts) are not among them: each count and each good start goes on
// from the counts the file holds as it writes, so another player's count is no change of settings.
inline constexpr std::string_view kJudgedKeys[] = {"strategy", "version", "flag", "origin_version",
                                                   "max_failed_starts"};

// True when every key of section kernel in judgedKeys has the same text in both maps, or is
// missing from both.
bool SameJudgedSettings(const KernelSettings& judged, const KernelSettings& now,
                        std::span<const std::string_view> judgedKeys);

// The writes to make, decided on the settings the file holds at the moment of writing (read again
// under the lock): a count goes on from the count there, not from the one judged earlier. None
// leaves the file as it is.
using SettingWritesOf = std::function<std::vector<SettingWrite>(const KernelSettings& now)>;

// Windows: the one step in which the library writes kernel.ini. Takes the settings lock of
// judged.path() (LockSettingsFile, waiting at most its bound), holds the file open (sharing
// reading and writing, not deletion, so that no rename can replace it meanwhile), reads it again
// and, only when the keys in judgedKeys still hold what judged read, writes each of writesOf(now)
// into section kernel, in order; lock and file are let go on every way out. Written values are
// also set in judged, so that it stays the settings as this start left them. A file that held no
// judged key may be absent: it is created, as a plain write would.
JudgedWrite WriteOverJudgedSettings(KernelSettings& judged, std::span<const std::string_view> judgedKeys,
                                    const SettingWritesOf& writesOf);
// The same with writes fixed beforehand.
JudgedWrite WriteOverJudgedSettings(KernelSettings& judged, std::span<const std::string_view> judgedKeys,
                                    const std::vector<SettingWrite>& writes);

}  // namespace zx
