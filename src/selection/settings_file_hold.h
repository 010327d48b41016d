// Windows: kernel.ini held open while it is read or written, so that no updater can replace it by
// rename meanwhile: the handle shares reading and writing (other hosts and the profile functions
// get in) but not deletion, which a rename over the file needs. A replacement that meets the hold
// is refused for those milliseconds, and the updater tries again.
#pragma once
#include <windows.h>

#include <string>

#include "win32_handles.h"

namespace zx {

enum class SettingsFileState {
  Missing,     // no file of that name (and none was to be created)
  Held,        // open, at most kSettingsFileMaxBytes long
  Unreadable,  // there, but it cannot be opened or is longer than kSettingsFileMaxBytes
};

struct SettingsFileHold {
  SettingsFileState state = SettingsFileState::Missing;
  UniqueFile handle;  // set when Held; closing it ends the hold
};

// Opens path as described above; with createMissing an absent file is created empty and held.
SettingsFileHold HoldSettingsFile(const std::string& path, bool createMissing);
// The held file's bytes, read whole through the hold from its start (at most
// kSettingsFileMaxBytes); false when they cannot be.
bool ReadHeldSettings(const SettingsFileHold& hold, std::string& bytes);

}  // namespace zx
