#include <windows.h>

#include "judged_settings.h"
#include "settings_file_hold.h"
#include "settings_lock.h"

namespace zx {

JudgedWrite WriteOverJudgedSettings(KernelSettings& judged, std::span<const std::string_view> judgedKeys,
                                    const SettingWritesOf& writesOf) {
  // No other lock taker reads or writes the file until the last write is made: one that read it
  // meanwhile would find it half rewritten.
  const SettingsLock lock = LockSettingsFile(judged.path());
  if (lock.state == SettingsLockState::TimedOut || lock.state == SettingsLockState::Failed) return JudgedWrite::Failed;
  // No folder, no file: none to write into, as when it is missing below.
  if (lock.state == SettingsLockState::NoFolder) return JudgedWrite::Changed;
  bool judgedAnything = false;
  for (std::string_view key : judgedKeys) {
    judgedAnything = judgedAnything || judged.values().count(SettingsMapKey(kKernelSection, key)) != 0;
  }
  // Held from before the second reading until after the last write: a rename over the file in
  // between is refused, and the updater that tried it renames again once the hold has ended.
  const SettingsFileHold hold = HoldSettingsFile(judged.path(), !judgedAnything);
  if (hold.state == SettingsFileState::Missing) return JudgedWrite::Changed;
  if (hold.state != SettingsFileState::Held) return JudgedWrite::Failed;
  // Read raw once through the hold: bytes equal to those judged (or left by this start's last write)
  // are the settings judged, and the profile functions read the file again only when they differ.
  std::string bytes;
  const std::string* known = judged.knownBytes();
  const bool unchanged = known != nullptr && ReadHeldSettings(hold, bytes) && bytes == *known;
  KernelSettings now;
  if (!unchanged) {
    if (!now.LoadFrom(judged.path())) return JudgedWrite::Failed;
    if (!SameJudgedSettings(judged, now, judgedKeys)) return JudgedWrite::Changed;
  }
  for (const SettingWrite& w : writesOf(unchanged ? judged : now)) {
    if (!judged.SetInt(kKernelSection, w.key, w.value)) {
      judged.ForgetBytes();
      return JudgedWrite::Failed;
    }
  }
  // What the writes left, read while the lock still keeps every other writer that takes it out:
  // the judged values and this start's writes are then the whole of the file. After a read through
  // the profile functions, judged does not hold what else changed, so the next step reads again.
  if (unchanged && ReadHeldSettings(hold, bytes)) {
    judged.SetKnownBytes(std::move(bytes));
  } else {
    judged.ForgetBytes();
  }
  return JudgedWrite::Written;
}

JudgedWrite WriteOverJudgedSettings(KernelSettings& judged, std::span<const std::string_view> judgedKeys,
                                    const std::vector<SettingWrite>& writes) {
  return WriteOverJudgedSettings(judged, judgedKeys, [&writes](const KernelSettings&) { return writes; });
}

}  // namespace zx
