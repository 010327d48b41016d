#include "store_settings.h"

#include <vector>

#include "kernel_locations.h"
#include "store_files.h"
#include "store_names.h"

namespace zx::tool {
namespace {

// The last return stands for every key not compared above it, so a new key needs its own line here
// or Mismatch would check it against originVersion.
std::int32_t Field(const SelectionSettings& s, std::string_view key) {
  if (key == kStrategyKey) return s.strategy;
  if (key == kVersionKey) return s.version;
  if (key == kFlagKey) return s.flag;
  if (key == kMaxFailedStartsKey) return s.maxFailedStarts;
  if (key == kFailedStartsKey) return s.failedStarts;
  return s.originVersion;
}

// The first value that reads back otherwise, "" when all of them hold.
std::string Mismatch(const SelectionSettings& s, std::span<const SettingValue> values) {
  for (const SettingValue& v : values) {
    if (Field(s, v.key) != v.value) {
      return std::string(v.key) + " reads back as " + std::to_string(Field(s, v.key)) + ", not " +
             std::to_string(v.value);
    }
  }
  return {};
}

StoreSettings ReadUnlocked(const std::string& store) {
  const std::string path = store + kSettingsFileName;
  StoreSettings s;
  KernelSettings settings;
  std::string why;
  s.file = LoadSettingsFile(path, settings, why);
  if (s.file == FileRead::Unreadable) {
    s.problem = std::string("cannot read ") + kSettingsFileName + " (" + path + ": " + why + ")";
  } else {
    s.values = ReadSelectionSettings(settings);
  }
  return s;
}

bool PlanUnlocked(const std::string& store, std::span<const SettingValue> values, std::string& text,
                  std::string& error) {
  const std::string path = store + kSettingsFileName;
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (ReadHeldFile(path, bytes, why) == FileRead::Unreadable) {
    return error = std::string("cannot read ") + kSettingsFileName + " (" + path + ": " + why + ")", false;
  }
  if (bytes.size() > kSettingsFileMaxBytes) {
    return error = path + " cannot be rewritten: " + OversizedSettingsText(bytes.size()), false;
  }
  const std::string_view current(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::string problem = UnmirroredSettingsText(current); !problem.empty()) {
    return error = path + " cannot be rewritten: " + problem + ", which this tool does not read as the library does",
           false;
  }
  text = WithKernelValues(current, values);
  if (text.size() > kSettingsFileMaxBytes) {
    return error = path + " cannot be rewritten: the new file would be " + std::to_string(text.size()) +
                   " bytes, more than the " + std::to_string(kSettingsFileMaxBytes) + " the library reads",
           false;
  }
  KernelSettings planned;
  LoadSettingsText(text, planned);
  if (const std::string shadow = Mismatch(ReadSelectionSettings(planned), values); !shadow.empty()) {
    return error = path + " cannot be given the new settings: " + shadow + " (another line shadows it)", false;
  }
  // The plan through the library's own reader, in a file beside kernel.ini that is removed again:
  // a text the profile functions read otherwise (sections past their buffers, names in two cases,
  // bytes of the code page) is refused here, before anything of an install is placed.
  if (PathExists(store)) {
    const std::string probe = store + SettingsTempName(UniqueToken());
    const auto* planBytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string failed;
    const bool written = WriteNewFile(probe, std::span(planBytes, text.size()), error);
    KernelSettings read;
    const bool readBack = written && LoadSettingsFile(probe, read, why) == FileRead::Read &&
                          read.values() == planned.values();
    RemoveTree(probe, failed);
    if (!written) return false;
    if (!readBack) {
      return error = path + " cannot be rewritten: the new file would not read back as planned through the library's "
                            "reader (a section repeated in another case, or bytes of the code page)",
             false;
    }
  }
  return true;
}

}  // namespace

// An absent store passes; something that exists under the name without being a folder, such as a
// regular file, does not.
std::string StoreProblem(const std::string& store) {
  if (!PathExists(store) || FolderExists(store)) return {};
  return store + " is not a folder";
}

StoreSettings ReadStoreSettings(const std::string& store) {
  SettingsFileLock lock;
  std::string error;
  if (!LockSettingsOf(store, lock, false, error)) {
    StoreSettings s;
    s.file = FileRead::Unreadable;
    s.problem = std::string("cannot read ") + kSettingsFileName + " (" + error + ")";
    return s;
  }
  return ReadUnlocked(store);
}

bool PlanStoreSettings(const std::string& store, std::span<const SettingValue> values, std::string& text,
                       std::string& error) {
  SettingsFileLock lock;
  return LockSettingsOf(store, lock, false, error) && PlanUnlocked(store, values, text, error);
}

bool WriteStoreSettings(const std::string& store, std::span<const SettingValue> values, SelectionSettings& readBack,
                        std::string& error) {
  const std::string path = store + kSettingsFileName;
  // Held from the plan's reading of the current file until the new one has been read back: no
  // start reads or writes kernel.ini meanwhile, so none is left out of the rewrite or sees it half made.
  SettingsFileLock lock;
  if (!LockSettingsOf(store, lock, true, error)) return error += "; nothing written", false;
  std::string text;
  if (!PlanUnlocked(store, values, text, error)) return error += "; nothing written", false;

  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // The plan has been read back through the library's reader; the very bytes written are checked
  // again before they can replace anything.
  KernelSettings planned;
  LoadSettingsText(text, planned);
  const std::string temp = store + SettingsTempName(UniqueToken());
  const auto readsAsPlanned = [&](std::string& why) {
    KernelSettings written;
    std::string unread;
    if (LoadSettingsFile(temp, written, unread) == FileRead::Read && written.values() == planned.values()) return true;
    return why = path + " cannot be rewritten: the new file does not read back as planned; nothing written", false;
  };
  if (!ReplaceFileWith(path, temp, std::span(bytes, text.size()), error, readsAsPlanned)) return false;

  const StoreSettings after = ReadUnlocked(store);
  readBack = after.values;
  if (after.file != FileRead::Read) return error = path + " was written, but " + after.problem, false;
  if (const std::string mismatch = Mismatch(readBack, values); !mismatch.empty()) {
    return error = path + " was written, but " + mismatch, false;
  }
  return true;
}

std::string StorePackageFolder(const std::string& store, std::uint32_t version) {
  std::string folder = PackageFolder(store, version);
  // Drops the separator PackageFolder ends with, so that FolderWithSeparator can add this
  // platform's own.
  folder.pop_back();
  return FolderWithSeparator(folder);
}

std::string StoreEntryFolder(const std::string& store, const std::string& name) { return FolderWithSeparator(store + name); }

// A stored version of -1294967296 is printed as 3000000000.
std::string SettingsLine(const SelectionSettings& s) {
  // The version as the library uses it: unsigned, so above 2147483647 it is written negative.
  return "strategy=" + std::to_string(s.strategy) + " version=" + std::to_string(static_cast<std::uint32_t>(s.version)) +
         " flag=" + std::to_string(s.flag) + " origin_version=" + std::to_string(s.originVersion);
}

CrashGuardState GuardState(const SelectionSettings& s) {
  if (!CrashGuardOn(s)) return CrashGuardState::Off;
  // Tripped from the count alone, before the next start has switched the update off as after it:
  // the library binds no update once the count has reached the limit, and leaves the count there.
  return CrashGuardTripped(s) ? CrashGuardState::Tripped : CrashGuardState::On;
}

const char* GuardStateName(CrashGuardState state) {
  switch (state) {
    case CrashGuardState::Off: return "off";
    case CrashGuardState::On: return "on";
    case CrashGuardState::Tripped: return "tripped";
  }
  // Reached only by a value outside the three enumerators.
  return "off";
}

std::string GuardLine(const SelectionSettings& s) {
  const std::string keys =
      "max_failed_starts=" + std::to_string(s.maxFailedStarts) + " failed_starts=" + std::to_string(s.failedStarts);
  switch (GuardState(s)) {
    case CrashGuardState::Off: return "crash guard: off (" + keys + ")";
    case CrashGuardState::On: return "crash guard: on (" + keys + ")";
    case CrashGuardState::Tripped:
      return "crash guard: tripped (" + keys + "): the update began " + std::to_string(s.failedStarts) +
             " starts that did not end well" + (s.strategy == 0 ? ", and was switched off" : ", and no start binds it");
  }
  return {};
}

}  // namespace zx::tool
