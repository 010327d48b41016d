// Windows: one reader or writer of kernel.ini at a time among the programs that take this lock (the
// library at every start, and the tool around its rewrite). The profile functions rewrite the file
// in place, so a start reading while another writes would see it empty and write back only its
// own key. The lock is a byte range of kernel.ini.lock beside the file, locked with LockFileEx:
// Windows releases it when the holder's process ends, however it ends, it works across logons and
// on a redirected folder, and the file carries the store's own permissions. The lock file is never
// deleted, since deleting it would let two holders lock two different files.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "unique_handle.h"

namespace zx {

inline constexpr char kSettingsLockSuffix[] = ".lock";  // kernel.ini.lock beside kernel.ini
// A holder keeps the lock for one read or one write of a file under 64 KiB, milliseconds; a start
// that waits longer than this has met a stuck holder and keeps the installed kernel instead.
inline constexpr std::uint32_t kSettingsLockWaitMs = 2000;
inline constexpr std::uint32_t kSettingsLockPollMs = 5;

enum class SettingsLockState {
  Held,      // this holder alone among the lock takers reads or writes the file until it lets go
  NoFolder,  // the file's folder is missing: there is no kernel.ini to read, nor one to write
  NoLockFile,  // asked not to create it, and no one has made the lock file yet: nothing held
  TimedOut,  // another holder kept it for the whole wait
  Failed,    // the lock file cannot be created, opened or locked (no access, a read-only store)
};

// An open lock file whose range this process has locked: unlocked and closed exactly once.
struct SettingsLockTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return INVALID_HANDLE_VALUE; }
  void Close(Handle handle) const noexcept;
};

struct SettingsLock {
  SettingsLockState state = SettingsLockState::Failed;
  UniqueHandle<SettingsLockTraits> handle;  // set when Held; resetting it lets go
  bool held() const { return state == SettingsLockState::Held; }
};

// The lock of the settings file at settingsPath (settingsPath + ".lock", created when missing
// unless create is false, for a reader that must leave the folder as it is), polled every
// kSettingsLockPollMs for at most waitMs. A second lock in the same process waits as another
// process would: the range is locked per handle.
SettingsLock LockSettingsFile(const std::string& settingsPath, std::uint32_t waitMs = kSettingsLockWaitMs,
                              bool create = true);

}  // namespace zx
