/*
 * Opens the settings file without sharing deletion and sorts the outcome: only a file within the
 * size limit leaves here with its handle.
 */
#include "settings_file_hold.h"

#include "kernel_settings.h"

namespace zx {

SettingsFileHold HoldSettingsFile(const std::string& path, bool createMissing) {
  SettingsFileHold hold;
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               createMissing ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // An absent folder counts as missing too, even with createMissing, since OPEN_ALWAYS creates
    // the file but no folders.
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    hold.state = missing ? SettingsFileState::Missing : SettingsFileState::Unreadable;
    return hold;
  }
  hold.handle.reset(h);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size) || static_cast<std::uint64_t>(size.QuadPart) > kSettingsFileMaxBytes) {
    // Closed at once, so that a file nobody will read does not block a rename.
    hold.handle.reset();
    hold.state = SettingsFileState::Unreadable;
    return hold;
  }
  hold.state = SettingsFileState::Held;
  return hold;
}

}  // namespace zx
