#include "settings_file_hold.h"

#include "kernel_settings.h"

namespace zx {

SettingsFileHold HoldSettingsFile(const std::string& path, bool createMissing) {
  SettingsFileHold hold;
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               createMissing ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    hold.state = missing ? SettingsFileState::Missing : SettingsFileState::Unreadable;
    return hold;
  }
  hold.handle.reset(h);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size) || static_cast<std::uint64_t>(size.QuadPart) > kSettingsFileMaxBytes) {
    hold.handle.reset();
    hold.state = SettingsFileState::Unreadable;
    return hold;
  }
  hold.state = SettingsFileState::Held;
  return hold;
}

bool ReadHeldSettings(const SettingsFileHold& hold, std::string& bytes) {
  bytes.clear();
  if (hold.state != SettingsFileState::Held) return false;
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(hold.handle.get(), start, nullptr, FILE_BEGIN)) return false;
  // One more byte than the limit: a file that grew past it since it was held is told apart.
  bytes.resize(kSettingsFileMaxBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(hold.handle.get(), bytes.data() + got, DWORD(bytes.size() - got), &n, nullptr)) return false;
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return got <= kSettingsFileMaxBytes;
}

}  // namespace zx
