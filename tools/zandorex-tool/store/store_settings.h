// The store a command works on, and its kernel.ini read and written as install, remove, prune and
// status need it: read as the library reads it, written in one step.
#pragma once
#include <span>
#include <string>

#include "kernel_settings_text.h"
#include "selection_policy.h"
#include "store_files.h"

namespace zx::tool {

// Why no command may act on store ("<store> is not a folder"), "" when it is a folder or absent.
std::string StoreProblem(const std::string& store);

struct StoreSettings {
  FileRead file = FileRead::Absent;
  SelectionSettings values;  // as the library reads them; all 0 unless the file was read
  std::string problem;       // when it cannot be read: "cannot read kernel.ini (<path>: <why>)"
};

// store's kernel.ini as the library reads it. A file that is there but cannot be read is told
// apart from none at all: the library would read its settings once it can, so a command must not
// act as though nothing were configured.
StoreSettings ReadStoreSettings(const std::string& store);

// The whole new text of store's kernel.ini with values set, from the current file. False, with a
// message and nothing written, when the current file cannot be read or cannot be read by this tool
// as the library reads it, or when another line would shadow one of the values.
bool PlanStoreSettings(const std::string& store, std::span<const SettingValue> values, std::string& text,
                       std::string& error);

// Sets values in [kernel] of store's kernel.ini in one step: the whole new file is built beside it
// from the current one and renamed over it, so a host reads the old settings or the new ones and
// never a mix. Before anything is renamed the new file is read by the library's own reader and must
// read exactly as planned; after, the file itself is read back into readBack. False, with a message, when the file could not be
// written or does not read back with values.
bool WriteStoreSettings(const std::string& store, std::span<const SettingValue> values, SelectionSettings& readBack,
                        std::string& error);

// The package folder of version in store, and the folder of a store entry by name, with this
// platform's separator (the library's own folder of a version on Windows).
std::string StorePackageFolder(const std::string& store, std::uint32_t version);
std::string StoreEntryFolder(const std::string& store, const std::string& name);

// "strategy=1 version=123 flag=0 origin_version=33"
std::string SettingsLine(const SelectionSettings& s);

// The crash guard as the settings leave it: off (max_failed_starts 0 or absent), on, or tripped
// (failed_starts has reached max_failed_starts: no start binds the update, and the next one writes
// strategy 0 if none has yet). status and explain both say this, so they agree in every case.
enum class CrashGuardState { Off, On, Tripped };
CrashGuardState GuardState(const SelectionSettings& s);
const char* GuardStateName(CrashGuardState state);
// "crash guard: on (max_failed_starts=3 failed_starts=1)", and why when it has tripped.
std::string GuardLine(const SelectionSettings& s);

}  // namespace zx::tool
