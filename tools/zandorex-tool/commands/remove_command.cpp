// remove: deletes one package folder from the kernel store, never the one kernel.ini points at
// unless told, and never one a host holds.
#include "command_line.h"
#include "invocation.h"
#include "kernel_locations.h"
#include "store_files.h"
#include "store_names.h"
#include "store_settings.h"
#include "exit_status.h"

namespace zx::tool {
namespace {

constexpr char kPositionalError[] = "needs exactly one package version V, unsigned decimal";

bool CheckVersionArgument(std::string_view, std::string_view value, std::string& error) {
  std::uint32_t version = 0;
  return ParseVersion(value, version) || (error = kPositionalError, false);
}

int Remove(const Invocation& run, std::ostream& out, std::ostream& err) {
  const CommandLine& line = run.line;
  const std::string& store = run.store;
  std::string error;
  std::uint32_t version = 0;
  ParseVersion(line.positionals[0], version);

  if (const std::string problem = StoreProblem(store); !problem.empty()) {
    err << "zandorex-tool remove: " << problem << "; nothing removed\n";
    return kExitFailed;
  }
  const std::string folder = StorePackageFolder(store, version);
  if (!PathExists(folder)) {
    err << "zandorex-tool remove: there is no package " << version << " in " << store << "\n";
    return kExitFailed;
  }
  const StoreSettings settings = ReadStoreSettings(store);
  if (settings.file == FileRead::Unreadable) {
    err << "zandorex-tool remove: " << settings.problem << "; nothing removed\n";
    return kExitFailed;
  }
  const SelectionSettings& s = settings.values;
  const bool configured = static_cast<std::uint32_t>(s.version) == version && s.strategy != 0;
  if (configured && !line.has("--force")) {
    err << "zandorex-tool remove: package " << version << " is the version kernel.ini names (" << SettingsLine(s)
        << "); --force sets strategy=0 first; nothing removed\n";
    return kExitFailed;
  }
  if (const std::string inUse = FileInUse(folder); !inUse.empty()) {
    err << "zandorex-tool remove: " << inUse << " is in use (a host has the kernel loaded); nothing removed\n";
    return kExitFailed;
  }
  if (configured) {
    const SettingValue off[] = {{kStrategyKey, 0}};
    SelectionSettings readBack;
    if (!WriteStoreSettings(store, off, readBack, error)) {
      err << "zandorex-tool remove: " << error << "; nothing removed\n";
      return kExitFailed;
    }
    out << "kernel.ini: " << SettingsLine(readBack) << "\n";
  }

  std::string failed;
  if (IsLink(folder)) {
    // Deleted in one step by itself: renamed aside, on some systems what it leads to would move.
    if (!RemoveTree(folder, failed)) {
      err << "zandorex-tool remove: " << failed << " cannot be deleted; nothing removed\n";
      return kExitFailed;
    }
    out << "removed package " << version << " (a link) from " << store << "\n";
    return kExitOk;
  }
  const std::string aside = store + OldFolderName(version, UniqueToken());
  if (!Rename(folder, aside, error)) {
    err << "zandorex-tool remove: " << error << " (a host may have the kernel loaded); nothing removed\n";
    return kExitFailed;
  }
  if (!RemoveTree(aside, failed)) {
    out << "removed package " << version << " from " << store << "; " << failed << " is in use, so " << aside
        << " stays for prune\n";
    return kExitOk;
  }
  out << "removed package " << version << " from " << store << "\n";
  return kExitOk;
}

constexpr OptionRow kOptions[] = {
    {"--force", "", "for the configured version: first set strategy=0 in kernel.ini (in one step)"},
};

}  // namespace

// Under the store's lock, so that an install cannot switch kernel.ini to a package this command has
// judged removable.
extern const CommandRow kRemoveCommand{
    "remove", Remove, kNeedsStore | kNeedsStoreLock, JsonReport::Messages, "V", kPositionalError,
    CheckVersionArgument, kOptions, "delete package V from the kernel store",
    "Deletes the package folder of version V from the kernel store. The folder is first renamed\n"
    "aside, so that a half-deleted folder never carries the name V. Refused while a host has one of\n"
    "its files loaded or open, and for the version kernel.ini names while strategy is not 0.\n",
    "Exit status: 0 removed, 1 refused or failed, 2 bad usage.\n"};

}  // namespace zx::tool
