// The file operations of install, remove, prune and status. Paths are package paths (backslashes
// allowed everywhere, folders end with a separator). On Windows every write is flushed to disk and
// every rename is written through, so that a power cut leaves the old state or the new one; a
// rename that another process's open file blocks for a moment is retried briefly.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel_settings.h"

namespace zx::tool {

struct StoreEntry {
  std::string name;
  bool folder = false;
};

// Windows: the user's kernel store exactly as the library finds it; "" when it has none. Elsewhere
// always "": a build server names the store it lays out.
std::string DefaultStoreDirectory();

// Creates every missing level of folder; true when it exists afterwards.
bool MakeFolders(const std::string& folder);
bool PathExists(const std::string& path);
// A folder, or a link to one.
bool FolderExists(const std::string& path);
// A junction or symbolic link. Such an entry is only ever deleted by itself, never renamed: Wine,
// over a Linux link, renames and deletes what the link leads to.
bool IsLink(const std::string& path);

enum class FileRead {
  Absent,      // nothing has that name
  Read,        // read whole
  Unreadable,  // something is there but cannot be read: a folder, or a file another process keeps held
};

// Reads path whole. A file another process holds against reading for a moment (a host reading
// kernel.ini, a program with the file open exclusively) is tried again for about a second, as a
// rename is, before it is reported; why says what stood in the way.
FileRead ReadHeldFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why);
// False when the file is missing or cannot be read whole.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);
// Creates path, which must not exist yet, with bytes, and flushes it to disk.
bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error);
// Copies from to the new file to, and flushes it to disk.
bool CopyToNewFile(const std::string& from, const std::string& to, std::string& error);
// Gives to the permission bits of from, so that a file replaced by rename keeps them (Linux; a
// no-op on Windows, where the new file inherits the folder's).
void KeepPermissions(const std::string& from, const std::string& to);
// Renames a folder or file; fails when to exists.
bool Rename(const std::string& from, const std::string& to, std::string& error);
// Renames a file over an existing one in one step.
bool ReplaceByRename(const std::string& from, const std::string& to, std::string& error);
// The first file at or below path that another process has loaded or holds open against writing,
// "" when there is none. Readers that share writing (a host verifying a package) do not count and
// are not disturbed, and links are not followed. Linux has no such holds: always "".
std::string FileInUse(const std::string& path);
// Deletes path and everything below it; on failure failed names the first entry that stayed. A link
// (a junction or symbolic link) is deleted itself and never followed: what it leads to is outside.
bool RemoveTree(const std::string& path, std::string& failed);
// The entries of folder, "." and ".." left out; empty when it cannot be listed.
std::vector<StoreEntry> ListFolder(const std::string& folder);
std::string UniqueToken();
// Reads a settings file as the library reads kernel.ini, without letting another process's brief
// hold pass for an empty file.
FileRead LoadSettingsFile(const std::string& path, KernelSettings& settings, std::string& why);

}  // namespace zx::tool
