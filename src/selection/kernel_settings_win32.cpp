#include <windows.h>

#include <string>
#include <vector>

#include "kernel_locations.h"
#include "kernel_settings.h"
#include "settings_file_hold.h"
#include "settings_lock.h"

namespace zx {

bool KernelSettings::Load() {
  return LoadLocked(GetKernelStoreDirectory(kProductKey, kKernelFolderName) + kSettingsFileName);
}

bool KernelSettings::LoadLocked(const std::string& path) {
  const SettingsLock lock = LockSettingsFile(path);
  if (lock.state == SettingsLockState::TimedOut || lock.state == SettingsLockState::NoFolder) {
    // Without the file's folder there is no file either: read as one without settings, with no
    // open of it that would only fail.
    path_ = path;
    values_.clear();
    ForgetBytes();
    readable_ = lock.state == SettingsLockState::NoFolder;
    return readable_;
  }
  return LoadFrom(path);
}

namespace {

// One profile list read whole: list(buffer, size) is a profile call, answered as the profile
// functions answer (the bytes written, without the last terminator; size - 2 for a cut list).
// The buffer grows while the call fills it; false when even the largest is filled, which a file
// within the size limit never does (one that grew past it meanwhile, through a writer that took no
// lock, does).
template <typename ListCall>
bool ReadWholeList(std::vector<char>& buffer, const ListCall& list) {
  for (std::size_t bytes = kProfileListBytes; bytes != 0; bytes = NextProfileListBytes(bytes)) {
    // Zero-filled, and the walk is bounded by the buffer, so a list ends where the buffer does.
    buffer.assign(bytes, '\0');
    if (ProfileListWhole(list(buffer.data(), DWORD(bytes)), bytes)) return true;
  }
  return false;
}

}  // namespace

bool KernelSettings::LoadFrom(const std::string& path) {
  path_ = path;
  values_.clear();
  ForgetBytes();
  const SettingsFileHold hold = HoldSettingsFile(path_, false);
  readable_ = hold.state != SettingsFileState::Unreadable;
  if (hold.state != SettingsFileState::Held) return readable_;
  // A file the profile functions would not write whole is not judged: a start's own write would
  // drop part of it, another program's section or settings included.
  std::string bytes;
  if (!ReadHeldSettings(hold, bytes) || !ProfileFunctionsKeepWhole(bytes)) return readable_ = false;
  std::vector<char> names, lines;
  const bool namesWhole = ReadWholeList(
      names, [&](char* buffer, DWORD size) { return GetPrivateProfileSectionNamesA(buffer, size, path_.c_str()); });
  if (!namesWhole) return readable_ = false;
  for (std::string_view name : ProfileListEntries(names.data(), names.size())) {
    const std::string section(name);
    const bool linesWhole = ReadWholeList(lines, [&](char* buffer, DWORD size) {
      return GetPrivateProfileSectionA(section.c_str(), buffer, size, path_.c_str());
    });
    if (!linesWhole) {
      values_.clear();
      return readable_ = false;
    }
    AddSectionLines(section, lines.data(), lines.size());
  }
  SetKnownBytes(std::move(bytes));
  return true;
}

bool KernelSettings::SetInt(std::string_view section, std::string_view key, std::int32_t value) {
  const std::string text = std::to_string(value);
  values_[SettingsMapKey(section, key)] = text;
  const std::string sectionName(section), keyName(key);
  return WritePrivateProfileStringA(sectionName.c_str(), keyName.c_str(), text.c_str(), path_.c_str()) != FALSE;
}

}  // namespace zx
