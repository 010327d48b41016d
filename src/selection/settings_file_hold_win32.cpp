#include "settings_file_hold.h"

#include <algorithm>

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

bool ReadHeldSettings(const SettingsFileHold& hold, std::string& bytes) {
  bytes.clear();
  if (hold.state != SettingsFileState::Held) return false;
  LARGE_INTEGER start{}, size{};
  if (!SetFilePointerEx(hold.handle.get(), start, nullptr, FILE_BEGIN) || !GetFileSizeEx(hold.handle.get(), &size)) {
    return false;
  }
  // Room for one byte more than the file has, so that the read ends on its end; a file that grew
  // meanwhile fills it, and is read on into room for one byte more than the limit, so that one
  // that grew past it is told apart. Every start reads the file so, a few hundred bytes.
  constexpr std::size_t kMostRoom = kSettingsFileMaxBytes + 1;
  bytes.resize(std::size_t(std::min<std::uint64_t>(std::uint64_t(size.QuadPart), kSettingsFileMaxBytes)) + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(hold.handle.get(), bytes.data() + got, DWORD(bytes.size() - got), &n, nullptr)) return false;
    if (n == 0) break;
    got += n;
    if (got == bytes.size() && bytes.size() < kMostRoom) bytes.resize(kMostRoom);
  }
  bytes.resize(got);
  return got <= kSettingsFileMaxBytes;
}

}  // namespace zx
