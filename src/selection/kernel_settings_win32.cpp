#include <windows.h>

#include <array>
#include <string>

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
  if (lock.state == SettingsLockState::TimedOut) {
    path_ = path;
    values_.clear();
    readable_ = false;
    return false;
  }
  return LoadFrom(path);
}

bool KernelSettings::LoadFrom(const std::string& path) {
  path_ = path;
  values_.clear();
  const SettingsFileHold hold = HoldSettingsFile(path_, false);
  readable_ = hold.state != SettingsFileState::Unreadable;
  if (hold.state != SettingsFileState::Held) return readable_;
  // Zero-filled, and the walk is bounded by the buffer, so a cut list ends where the buffer does.
  std::array<char, kProfileListBytes> names{};
  GetPrivateProfileSectionNamesA(names.data(), names.size(), path_.c_str());
  std::array<char, kProfileListBytes> lines{};
  for (std::string_view name : ProfileListEntries(names.data(), names.size())) {
    const std::string section(name);
    lines.fill('\0');
    GetPrivateProfileSectionA(section.c_str(), lines.data(), lines.size(), path_.c_str());
    AddSectionLines(section, lines.data(), lines.size());
  }
  return true;
}

bool KernelSettings::SetInt(std::string_view section, std::string_view key, std::int32_t value) {
  const std::string text = std::to_string(value);
  std::string mapKey(section);
  mapKey += key;
  values_[mapKey] = text;
  const std::string sectionName(section), keyName(key);
  return WritePrivateProfileStringA(sectionName.c_str(), keyName.c_str(), text.c_str(), path_.c_str()) != FALSE;
}

}  // namespace zx
