#include "settings_lock.h"

namespace zx {
namespace {

// One byte at offset 0: a range lock is kept by Windows apart from the file's content, which
// stays empty.
constexpr DWORD kLockedBytes = 1;

HANDLE OpenLockFile(const std::string& path, bool create, DWORD& code) {
  // Shared in every way: the file is only ever locked, never read, written or replaced.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr,
                         create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_HIDDEN, nullptr);
  // A store the user may only read still has a lock file to take, if an updater made one; reading
  // access is all LockFileEx needs.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    h = CreateFileA(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  code = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  return h;
}

}  // namespace

void SettingsLockTraits::Close(Handle handle) const noexcept {
  OVERLAPPED at{};
  UnlockFileEx(handle, 0, kLockedBytes, 0, &at);
  CloseHandle(handle);
}

SettingsLock LockSettingsFile(const std::string& settingsPath, std::uint32_t waitMs, bool create) {
  SettingsLock lock;
  const std::string path = settingsPath + kSettingsLockSuffix;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    DWORD code = ERROR_SUCCESS;
    const HANDLE h = OpenLockFile(path, create, code);
    if (h != INVALID_HANDLE_VALUE) {
      OVERLAPPED at{};
      if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kLockedBytes, 0, &at)) {
        lock.handle.reset(h);
        lock.state = SettingsLockState::Held;
        return lock;
      }
      code = GetLastError();
      CloseHandle(h);
    }
    if (code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) {
      // FILE_NOT_FOUND: an open that creates nothing, before any start has made the file.
      lock.state = code == ERROR_PATH_NOT_FOUND ? SettingsLockState::NoFolder : SettingsLockState::NoLockFile;
      return lock;
    }
    // Another holder's lock, or a program that opened the file without sharing for a moment.
    const bool busy = code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION || code == ERROR_IO_PENDING;
    if (!busy) return lock;  // Failed
    if (GetTickCount64() - start >= waitMs) {
      lock.state = SettingsLockState::TimedOut;
      return lock;
    }
    Sleep(kSettingsLockPollMs);
  }
}

}  // namespace zx
