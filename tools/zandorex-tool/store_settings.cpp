/*
 * Finds the store a command should work on, and reads and rewrites its settings file. A write
 * builds the new text from the current file, checks in memory that the requested values would read
 * back, writes a temporary file beside the old one and renames it into place, then reads the file
 * again. File names are appended directly to the store path, which StoreOption therefore makes end
 * with a separator when it comes from the command line.
 */
#include "store_settings.h"

#include <vector>

#include "kernel_locations.h"
#include "store_files.h"
#include "store_names.h"

namespace zx::tool {
namespace {

// Any key not compared here is answered with originVersion.
std::int32_t Field(const SelectionSettings& s, std::string_view key) {
  if (key == kStrategyKey) return s.strategy;
  if (key == kVersionKey) return s.version;
  if (key == kFlagKey) return s.flag;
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

}  // namespace

// An empty --store value is an error and does not fall back to the user's store; the default is
// looked up only when the option is absent.
bool StoreOption(const CommandLine& line, std::string& store, std::string& error) {
  if (const std::string* dir = line.value("--store")) {
    if (dir->empty()) return error = "--store needs a folder", false;
    store = FolderWithSeparator(*dir);
    return true;
  }
  store = DefaultStoreDirectory();
  if (!store.empty()) return true;
#ifdef _WIN32
  error = "the user has no kernel store (no usable application-data folder); give --store DIR";
#else
  error = "--store DIR is required: this build has no user kernel store";
#endif
  return false;
}

// present may be null when the caller does not need it.
SelectionSettings ReadStoreSettings(const std::string& store, bool* present) {
  const std::string path = store + kSettingsFileName;
  if (present != nullptr) *present = PathExists(path);
  KernelSettings settings;
  LoadSettingsFile(path, settings);
  return ReadSelectionSettings(settings);
}

bool WriteStoreSettings(const std::string& store, std::span<const SettingValue> values, SelectionSettings& readBack,
                        std::string& error) {
  const std::string path = store + kSettingsFileName;
  std::vector<std::uint8_t> current;
  // Going on with an existing file that could not be read would build the new one from empty text
  // and lose its other lines. An absent file does start from empty text.
  if (PathExists(path) && !ReadWholeFile(path, current)) return error = "cannot read " + path, false;
  const std::string text =
      WithKernelValues(std::string_view(reinterpret_cast<const char*>(current.data()), current.size()), values);

  KernelSettings planned;
  LoadSettingsText(text, planned);
  // Stops before any file is created, so the old settings are still in place.
  if (const std::string why = Mismatch(ReadSelectionSettings(planned), values); !why.empty()) {
    return error = path + " cannot be given the new settings: " + why + " (another line shadows it); nothing written",
           false;
  }

  const std::string temp = store + SettingsTempName(UniqueToken());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // The rename runs only after a complete write, and a failure of either step removes the
  // temporary file.
  if (!WriteNewFile(temp, std::span(bytes, text.size()), error) || !ReplaceByRename(temp, path, error)) {
    std::string failed;
    RemoveTree(temp, failed);
    return false;
  }

  // The file is already replaced here, so a false result below does not mean the old settings
  // remain; readBack shows what is there.
  readBack = ReadStoreSettings(store);
  if (const std::string why = Mismatch(readBack, values); !why.empty()) {
    return error = path + " was written, but " + why, false;
  }
  return true;
}

std::string StorePackageFolder(const std::string& store, std::uint32_t version) {
  std::string folder = PackageFolder(store, version);
  // The separator is taken off so that the platform's own can be put on.
  folder.pop_back();
  return FolderWithSeparator(folder);
}

std::string StoreEntryFolder(const std::string& store, const std::string& name) { return FolderWithSeparator(store + name); }

std::string SettingsLine(const SelectionSettings& s) {
  return "strategy=" + std::to_string(s.strategy) + " version=" + std::to_string(s.version) +
         " flag=" + std::to_string(s.flag) + " origin_version=" + std::to_string(s.originVersion);
}

}  // namespace zx::tool
