// The store a command works on, and its kernel.ini read and written as install, remove, prune and
// status need it: read as the library reads it, written in one step.
#pragma once
#include <span>
#include <string>

#include "command_line.h"
#include "kernel_settings_text.h"
#include "selection_policy.h"

namespace zx::tool {

// --store DIR, or the user's store where the build has one. False with a usage message otherwise.
bool StoreOption(const CommandLine& line, std::string& store, std::string& error);

// The four settings of store's kernel.ini as the library reads them; present says whether the file exists.
SelectionSettings ReadStoreSettings(const std::string& store, bool* present = nullptr);

// Sets values in [kernel] of store's kernel.ini in one step: the whole new file is built beside it
// from the current one and renamed over it, so a host reads the old settings or the new ones and
// never a mix. Before anything is renamed the new text is read as the library would read it; after,
// the file itself is read back into readBack. False, with a message, when the file could not be
// written or does not read back with values.
bool WriteStoreSettings(const std::string& store, std::span<const SettingValue> values, SelectionSettings& readBack,
                        std::string& error);

// The package folder of version in store, and the folder of a store entry by name, with this
// platform's separator (the library's own folder of a version on Windows).
std::string StorePackageFolder(const std::string& store, std::uint32_t version);
std::string StoreEntryFolder(const std::string& store, const std::string& name);

// "strategy=1 version=123 flag=0 origin_version=33"
std::string SettingsLine(const SelectionSettings& s);

}  // namespace zx::tool
