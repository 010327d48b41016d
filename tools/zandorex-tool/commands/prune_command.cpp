// prune: clears the kernel store of everything but the configured package: other package folders
// and what interrupted installs and removals left behind.
#include <algorithm>

#include "command_line.h"
#include "invocation.h"
#include "kernel_locations.h"
#include "store_files.h"
#include "store_names.h"
#include "store_settings.h"
#include "exit_status.h"

namespace zx::tool {
namespace {

int Prune(const Invocation& run, std::ostream& out, std::ostream& err) {
  const std::string& store = run.store;
  std::string error;

  if (const std::string problem = StoreProblem(store); !problem.empty()) {
    err << "zandorex-tool prune: " << problem << "; nothing removed\n";
    return kExitFailed;
  }
  // Unread settings may name any package: removing by a guess could take the configured one.
  const StoreSettings settings = ReadStoreSettings(store);
  if (settings.file == FileRead::Unreadable) {
    err << "zandorex-tool prune: " << settings.problem << "; nothing removed\n";
    return kExitFailed;
  }
  const std::uint32_t keep = static_cast<std::uint32_t>(settings.values.version);
  std::vector<StoreEntry> entries = ListFolder(store);
  std::sort(entries.begin(), entries.end(), [](const StoreEntry& a, const StoreEntry& b) { return a.name < b.name; });
  int removed = 0, skipped = 0;
  for (const StoreEntry& entry : entries) {
    const StoreEntryClass c = ClassifyStoreEntry(entry.name);
    const bool package = c.kind == StoreEntryKind::Package && entry.folder && c.version != keep;
    if (!package && c.kind != StoreEntryKind::Leftover) continue;
    const std::string path = store + entry.name;
    if (const std::string inUse = FileInUse(path); !inUse.empty()) {
      err << "zandorex-tool prune: skipped " << path << ": " << inUse << " is in use (a host has the kernel loaded)\n";
      ++skipped;
      continue;
    }
    std::string target = path, failed;
    // A package folder is renamed aside first, so that a half-deleted one never carries a version's name.
    // A link is deleted by itself in one step, never renamed (see IsLink).
    if (package && !IsLink(path)) {
      target = store + OldFolderName(c.version, UniqueToken());
      if (!Rename(path, target, error)) {
        err << "zandorex-tool prune: skipped " << path << ": " << error << "\n";
        ++skipped;
        continue;
      }
    }
    if (!RemoveTree(target, failed)) {
      err << "zandorex-tool prune: " << target << " stays: " << failed << " is in use or cannot be deleted\n";
      ++skipped;
      continue;
    }
    out << "removed " << path << "\n";
    ++removed;
  }
  out << "pruned " << store << ": " << removed << " removed, " << skipped << " skipped, kept the configured version "
      << keep << "\n";
  return skipped == 0 ? kExitOk : kExitFailed;
}

}  // namespace

// Under the store's lock, so that an install cannot switch kernel.ini to a package this command has
// judged removable.
extern const CommandRow kPruneCommand{
    "prune", Prune, kNeedsStore | kNeedsStoreLock, JsonReport::Messages, "", "takes no positional arguments", nullptr,
    {}, "delete every package but the configured one",
    "Removes every package folder of the kernel store except the version kernel.ini names, and every\n"
    "leftover .incoming-* and .old-* entry of an interrupted install or removal. Entries a host has\n"
    "loaded or open are skipped and reported. Other files are left alone.\n",
    "Exit status: 0 pruned, 1 something was skipped or could not be removed, 2 bad usage.\n"};

}  // namespace zx::tool
