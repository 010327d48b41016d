// The tool's one way to the disk: every file it reads, writes, copies, renames, lists or removes,
// and the store lock, go through these functions, for every command alike. Paths are package paths
// (backslashes allowed everywhere, folders end with a separator). On Windows every write is flushed
// to disk and every rename is written through, so that a power cut leaves the old state or the new
// one; a rename that another process's open file blocks for a moment is retried briefly. The
// product's own readers (the manifest, the verification, file facts) read as the library does.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kernel_settings.h"

namespace zx::tool {

struct StoreEntry {
  std::string name;
  bool folder = false;
};

// folder with the package path separator added when it has none, as the product's paths expect.
std::string FolderWithSeparator(std::string folder);

// Windows: the user's kernel store exactly as the library finds it; "" when it has none. Elsewhere
// always "": a build server names the store it lays out.
std::string DefaultStoreDirectory();

// Who may read what a command creates. Linux: Shared is 0644 for files and 0755 for folders, less
// the umask; OwnerOnly is 0600 and 0700 whatever the umask, for private keys. Windows: Shared takes
// the folder's inherited permissions; OwnerOnly a protected access list that lets in the user
// running the tool alone.
enum class Access { Shared, OwnerOnly };

// Creates every missing level of folder; true when it exists afterwards. With OwnerOnly, a last
// level it creates is for its owner alone.
bool MakeFolders(const std::string& folder, Access access = Access::Shared);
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
// The buffer of a read in pieces: a package file of any size (up to 4 GiB) is read through it.
inline constexpr std::size_t kReadPieceBytes = 64 * 1024;
// As ReadHeldFile, but hands the content to take piece by piece, in order, so that a listed file of
// any size is read with a fixed buffer; take may be called with nothing for an empty file.
FileRead ReadFileInPieces(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& take,
                          std::string& why);
// False when the file is missing or cannot be read whole.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);
// Creates path, which must not exist yet, with bytes, and flushes it to disk. A file it created but
// could not write whole is removed again.
bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error,
                  Access access = Access::Shared);
// Copies from to the new file to, and flushes it to disk. A read that fails fails the copy, with
// the system's message.
bool CopyToNewFile(const std::string& from, const std::string& to, std::string& error);
// Test builds only: the copy's reads fail with the system's "read fault" from the given read of a
// copy on (1 is the first), 0 for none.
void FailCopyReadsFrom(int read);
// Gives to the permission bits of from, so that a file replaced by rename keeps them (Linux; a
// no-op on Windows, where the new file inherits the folder's).
void KeepPermissions(const std::string& from, const std::string& to);
// Renames a folder or file; fails when to exists.
bool Rename(const std::string& from, const std::string& to, std::string& error);
// Renames a file over an existing one in one step.
bool ReplaceByRename(const std::string& from, const std::string& to, std::string& error);
// The one way a command replaces a file: bytes go to the new file temp beside it, flushed to disk,
// then check (when given) looks at temp, and temp is renamed over path in one step, so a reader
// sees the old file or the new one whole. On any failure temp is removed and path is left as it
// was; a stale temp of an earlier run is removed first.
bool ReplaceFileWith(const std::string& path, const std::string& temp, std::span<const std::uint8_t> bytes,
                     std::string& error, const std::function<bool(std::string& why)>& check = {});
// The first file at or below path that another process has loaded or holds open against writing,
// "" when there is none. Readers that share writing (a host verifying a package) do not count and
// are not disturbed, and links are not followed. Linux has no such holds: always "".
std::string FileInUse(const std::string& path);
// Deletes path and everything below it; on failure failed names the first entry that stayed. A link
// (a junction or symbolic link) is deleted itself and never followed: what it leads to is outside.
bool RemoveTree(const std::string& path, std::string& failed);
// The entries of folder, "." and ".." left out; empty when it cannot be listed.
std::vector<StoreEntry> ListFolder(const std::string& folder);
// Every file at any depth below folder, as names relative to it with '/' between the levels, in
// UTF-8 (Windows: from the wide names, so that no character is lost to the code page; Linux: the
// names as they are). Links to folders are not followed: what they lead to is elsewhere. False,
// with a message, when a folder cannot be listed.
bool ListFilesBelow(const std::string& folder, std::vector<std::string>& utf8Names, std::string& error);
std::string UniqueToken();
// Reads a settings file as the library reads kernel.ini, without letting another process's brief
// hold pass for an empty file. A file over kSettingsFileMaxBytes is Unreadable, as it is for the
// library, which binds the installed kernel over it and writes nothing.
FileRead LoadSettingsFile(const std::string& path, KernelSettings& settings, std::string& why);

// One store-changing command at a time: install, remove and prune hold <store>.lock, open without
// sharing on Windows and under flock on Linux, from before they read the store until they end. The
// file is deleted when the lock ends (on Windows by the system, also when the command is ended from
// outside), so that a command leaves the store as it found it; one left by a Linux command that
// was killed is taken over. It is no package and no leftover: no command reports or removes it.
class StoreLock {
 public:
  StoreLock();
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return held_ != nullptr; }

 private:
  friend bool LockStore(const std::string& store, StoreLock& lock, std::string& error);
  struct Held;  // the open lock file's owner (and on Linux its path, unlinked before it closes)
  std::unique_ptr<Held> held_;
};

// kernel.ini's own lock, the one every start of the library takes to read or write the file
// (Windows: a range of kernel.ini.lock beside it): held by a command only while it reads or
// rewrites kernel.ini, so that it never reads a file a start is rewriting in place, and no start
// reads one it is replacing. It is no store lock: whole commands exclude each other with .lock.
// Linux has no library to share the file with, and nothing is locked there.
class SettingsFileLock {
 public:
  SettingsFileLock();
  ~SettingsFileLock();
  SettingsFileLock(const SettingsFileLock&) = delete;
  SettingsFileLock& operator=(const SettingsFileLock&) = delete;

 private:
  friend bool LockSettingsOf(const std::string& store, SettingsFileLock& lock, bool forWrite, std::string& error);
  struct Held;
  std::unique_ptr<Held> held_;
};

// Takes the lock of store's kernel.ini, waiting as long as a start would (2 s); false, with error,
// when another program keeps it that long, or when forWrite and it cannot be made. Only forWrite
// creates the lock file. A store with no folder has no file to guard; one whose lock file no start
// has made yet, or that its user may only read, is read without it.
bool LockSettingsOf(const std::string& store, SettingsFileLock& lock, bool forWrite, std::string& error);

// Why a settings file of size bytes is not read: "it is N bytes, more than the 65536 ...".
std::string OversizedSettingsText(std::uint64_t size);

// How long a command waits for another one's lock: 10 s, or ZANDOREX_TOOL_LOCK_WAIT_MS
// milliseconds (0 to 600000) where that is set, so that tests need not wait that long.
std::uint32_t StoreLockWaitMs();
// "another zandorex-tool command is changing this store (waited 10 s)"
std::string StoreLockMessage(std::uint32_t waitedMs);
// Takes store's lock, waiting up to StoreLockWaitMs() while another command holds it; false with
// error when it stays held or the lock file cannot be made.
bool LockStore(const std::string& store, StoreLock& lock, std::string& error);

}  // namespace zx::tool
