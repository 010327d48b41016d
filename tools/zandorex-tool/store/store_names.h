// Names of what the store holds: package folders, the folders an install or a removal leaves while
// it works, and the temporary settings file, so that prune and status know each one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::tool {

// Every folder or file whose name starts with one of these is work in progress of install or
// remove and, once that process is gone, a leftover for prune.
inline constexpr char kIncomingPrefix[] = ".incoming-";
inline constexpr char kOldPrefix[] = ".old-";

// The lock file of the store-changing commands.
inline constexpr char kLockFileName[] = ".lock";
// kernel.ini's own lock file, which every start of the library and every rewrite of kernel.ini
// takes; made once and kept, since a holder that deleted it would let two others lock two files.
inline constexpr char kSettingsLockFileName[] = "kernel.ini.lock";

// ".incoming-<V>-<unique>": where install copies and verifies a package before it is renamed into place.
std::string IncomingFolderName(std::uint32_t version, std::string_view unique);
// ".old-<V>-<unique>": where a package is renamed before it is deleted.
std::string OldFolderName(std::uint32_t version, std::string_view unique);
// ".incoming-kernel.ini-<unique>": the new settings file before it replaces kernel.ini.
std::string SettingsTempName(std::string_view unique);

// A token no other process and no other call of this process uses: process id, clock, counter.
std::string FormatUniqueToken(std::uint64_t processId, std::uint64_t ticks, std::uint32_t counter);

// Why a package could not be installed with these files listed, "" when it can: a name listed
// twice (ASCII case and / or \\ aside, as the file system sees them) would be copied twice, and
// fileinfo.dat or fileinfo.sig is the package's own manifest or signature, never one of its files.
std::string ListedNamesProblem(const std::vector<std::string>& names);

enum class StoreEntryKind {
  Package,   // the folder the library would use for a version: unsigned decimal, no leading zeros
  Leftover,  // .incoming-* or .old-*
  Settings,  // kernel.ini
  Lock,      // .lock and kernel.ini.lock: neither a leftover nor a package, and no command removes them
  Other,     // anything else, which no command touches
};

struct StoreEntryClass {
  StoreEntryKind kind = StoreEntryKind::Other;
  std::uint32_t version = 0;  // for Package
};

StoreEntryClass ClassifyStoreEntry(std::string_view name);

// Unsigned decimal, 0 to 4294967295, digits only: a version as package folders and the command
// line write it.
bool ParseVersion(std::string_view text, std::uint32_t& version);

}  // namespace zx::tool
