// Store files on a build server: std::filesystem, with fsync for what must reach the disk.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "file_facts.h"
#include "kernel_settings_text.h"
#include "store_files.h"
#include "store_names.h"
#include "unique_handle.h"

namespace zx::tool {
namespace {

namespace fs = std::filesystem;

struct DescriptorTraits {
  using Handle = int;
  // Minus one, because 0 is a valid descriptor and must not read as an empty handle.
  static int None() noexcept { return -1; }
  void Close(int fd) const noexcept { ::close(fd); }
};
using UniqueFd = UniqueHandle<DescriptorTraits>;

constexpr mode_t kSharedFileMode = 0644;   // less the umask, as every tool writes files
constexpr mode_t kPrivateFileMode = 0600;  // a private key: its owner alone, whatever the umask

// Trailing slashes go because they change what a path means: parent_path of "a/b/" is "a/b" and
// not "a", and a link named with a slash would be followed. The size test keeps "/" itself.
fs::path Native(const std::string& path) {
  std::string p = HostPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return fs::path(p);
}

bool SyncPath(const fs::path& path, bool folder) {
  // A folder can be opened only for reading, and fsync accepts such a descriptor.
  const UniqueFd fd(::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_WRONLY));
  return fd && ::fsync(fd.get()) == 0;
}

// A rename reaches the disk with the folder that holds the new name.
void SyncParent(const fs::path& path) { SyncPath(path.parent_path().empty() ? fs::path(".") : path.parent_path(), true); }

}  // namespace

std::string DefaultStoreDirectory() { return {}; }

// The last test decides the result, so a folder that was already there counts as success.
bool MakeFolders(const std::string& folder, Access access) {
  std::error_code ec;
  const bool created = fs::create_directories(Native(folder), ec);
  // create_directories returns false when the folder already existed, and then its permissions are
  // left as they are.
  if (created && access == Access::OwnerOnly) fs::permissions(Native(folder), fs::perms::owner_all, ec);
  return fs::is_directory(Native(folder), ec);
}

// Looks at the name itself, without following a link, so a link that leads nowhere still counts as
// existing.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(Native(path), ec));
}

bool IsLink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(Native(path), ec));
}

// Follows links, unlike IsLink: for a link to a folder both return true.
bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(Native(path), ec);
}

// Linux has no holds against reading: what cannot be read now stays so.
FileRead ReadFileInPieces(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& take,
                          std::string& why) {
  // Not blocking, so that a pipe under that name is refused rather than waited on.
  const UniqueFd fd(::open(Native(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    // Only a missing name is Absent. Other failures, such as a denied open, are Unreadable and
    // carry the system's text.
    if (errno == ENOENT) return FileRead::Absent;
    return why = std::strerror(errno), FileRead::Unreadable;
  }
  struct stat facts {};
  // Asks the open descriptor, not the path, so the file that is checked is the one that is read.
  // The folder case is needed because a read-only open of a folder succeeds.
  if (::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
    why = S_ISDIR(facts.st_mode) ? "it is a folder" : "it is not a regular file";
    return FileRead::Unreadable;
  }
  // One buffer serves every piece, so the span given to take holds its bytes only until take
  // returns.
  std::vector<std::uint8_t> chunk(kReadPieceBytes);
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    // An empty file ends here at once: the result is Read and take is never called.
    if (n == 0) return FileRead::Read;
    if (n < 0 && errno == EINTR) continue;
    // Pieces read before the failure have already gone to take, so a caller must not treat them as
    // the whole file.
    if (n < 0) return why = std::strerror(errno), FileRead::Unreadable;
    take(std::span<const std::uint8_t>(chunk.data(), std::size_t(n)));
  }
}

bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error, Access access) {
  const fs::path p = Native(path);
  const mode_t mode = access == Access::OwnerOnly ? kPrivateFileMode : kSharedFileMode;
  // O_EXCL refuses a name that is already taken, even by a dangling link. The unlink calls below
  // therefore clean up a file this call created.
  const UniqueFd fd(::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return error = "cannot create " + path + ": " + std::strerror(errno), false;
  // Before anything is written: the umask may have left a private file more open than asked.
  if (access == Access::OwnerOnly && ::fchmod(fd.get(), mode) != 0) {
    error = "cannot set the permissions of " + path + ": " + std::strerror(errno);
    return ::unlink(p.c_str()), false;
  }
  std::size_t done = 0;
  // A write may accept less than it was offered. With 10 bytes and a first write of 6, the next
  // one starts at offset 6 and asks for 4. Empty input skips the loop and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  if (done != bytes.size() || ::fsync(fd.get()) != 0) {
    // The message is built before unlink, which could overwrite errno.
    error = "cannot write " + path + ": " + std::strerror(errno);
    return ::unlink(p.c_str()), false;
  }
  // The contents are on disk by now; syncing the folder comes last and covers the new name.
  SyncParent(p);
  return true;
}

// The source is read whole into memory before the target is created, so a failed read leaves no
// partial copy.
bool CopyToNewFile(const std::string& from, const std::string& to, std::string& error) {
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (ReadHeldFile(from, bytes, why) != FileRead::Read) {
    return error = "cannot read " + from + (why.empty() ? std::string() : ": " + why), false;
  }
  return WriteNewFile(to, bytes, error);
}

#ifdef ZX_TOOL_TEST_SEAMS
void FailCopyReadsFrom(int) {}  // Linux copies read whole through ReadHeldFile, which reports its errors
#endif

void KeepPermissions(const std::string& from, const std::string& to) {
  struct stat facts {};
  // The mask drops the file type and keeps the permission bits: 0100755 becomes 0755. chmod,
  // unlike open, ignores the umask.
  if (::stat(Native(from).c_str(), &facts) == 0) ::chmod(Native(to).c_str(), facts.st_mode & 07777);
}

bool Rename(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  // On Linux a rename silently replaces an existing file, so a taken name has to be refused
  // beforehand.
  if (PathExists(to)) return error = to + " exists", false;
  fs::rename(Native(from), Native(to), ec);
  if (ec) return error = "cannot rename " + from + " to " + to + ": " + ec.message(), false;
  SyncParent(Native(to));
  return true;
}

// The switch is a single step: whoever opens the target name gets either the old file or the new
// one. Both paths must be on the same file system, or the rename fails.
bool ReplaceByRename(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::rename(Native(from), Native(to), ec);
  if (ec) return error = "cannot rename " + from + " over " + to + ": " + ec.message(), false;
  SyncParent(Native(to));
  return true;
}

// Empty means nothing stands in the way: Linux lets an open file be renamed or unlinked, and its
// users keep the old contents.
std::string FileInUse(const std::string&) { return {}; }

bool RemoveTree(const std::string& path, std::string& failed) {
  std::error_code ec;
  // Links inside the tree are removed, not followed, and a path that is already missing is no
  // error.
  fs::remove_all(Native(path), ec);
  if (ec || PathExists(path)) return failed = path, false;
  return true;
}

std::vector<StoreEntry> ListFolder(const std::string& folder) {
  std::vector<StoreEntry> entries;
  std::error_code ec;
  // A folder that cannot be opened yields an empty list, just like an empty one.
  for (fs::directory_iterator it(Native(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // A separate code, so that one entry of unknown type does not end the loop.
    std::error_code typeError;
    entries.push_back({it->path().filename().string(), it->is_directory(typeError)});
  }
  return entries;
}

bool ListFilesBelow(const std::string& folder, std::vector<std::string>& utf8Names, std::string& error) {
  std::error_code ec;
  const fs::path root = Native(folder);
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Names are relative to the root, with forward slashes: "/s/pkg/a/b.txt" below "/s/pkg" gives
    // "a/b.txt". Linked folders are not entered, but a link to a regular file is listed.
    if (it->is_regular_file(typeError)) utf8Names.push_back(it->path().lexically_relative(root).generic_string());
  }
  if (ec) return error = "cannot list " + folder + ": " + ec.message(), false;
  return true;
}

std::string UniqueToken() {
  static std::atomic<std::uint32_t> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  // The process id separates commands running at once, the ticks a later process given the same
  // id, and the counter calls within one tick.
  return FormatUniqueToken(std::uint64_t(::getpid()), std::uint64_t(ticks), counter++);
}

FileRead LoadSettingsFile(const std::string& path, KernelSettings& settings, std::string& why) {
  std::vector<std::uint8_t> bytes;
  const FileRead read = ReadHeldFile(path, bytes, why);
  if (read != FileRead::Read) return read;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::string problem = UnmirroredSettingsText(text); !problem.empty()) {
    return why = problem, FileRead::Unreadable;
  }
  // A file of exactly the limit still loads. The settings are touched only after every check has
  // passed.
  if (bytes.size() > kSettingsFileMaxBytes) return why = OversizedSettingsText(bytes.size()), FileRead::Unreadable;
  LoadSettingsText(text, settings);
  return FileRead::Read;
}

struct StoreLock::Held {
  // Closed after the destructor body has run, and closing it releases the lock.
  UniqueFd fd;  // under flock
  std::string path;
  // Unlinked while still locked: a command waiting on this file finds, once it has the lock, that
  // the path no longer leads to it, and starts again on a new one.
  ~Held() { ::unlink(path.c_str()); }
};

StoreLock::StoreLock() = default;
StoreLock::~StoreLock() = default;

// The lock file name is appended as it is, so store must already end in a separator.
bool LockStore(const std::string& store, StoreLock& lock, std::string& error) {
  constexpr auto kPoll = std::chrono::milliseconds(25);
  const std::string path = Native(store + kLockFileName).string();
  const std::uint32_t waitMs = StoreLockWaitMs();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Opened afresh each round, since a descriptor from an earlier round may belong to a file that
    // has since been unlinked.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd) return error = "cannot open the store lock " + path + ": " + std::strerror(errno), false;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      struct stat held {}, named {};
      // The lock counts only if the path still leads to the locked file. Suppose a waiter opened
      // inode 7, the holder unlinked it and another command created inode 8: without this test
      // both would hold a lock, each on its own file.
      if (::fstat(fd.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        lock.held_ = std::make_unique<StoreLock::Held>();
        lock.held_->path = path;
        lock.held_->fd = std::move(fd);
        return true;
      }
      continue;  // the file was unlinked by the command that released it: take the new one
    }
    const int code = errno;
    if (code != EWOULDBLOCK && code != EINTR) return error = "cannot lock " + path + ": " + std::strerror(code), false;
    // Tested after an attempt, so even a wait of 0 tries once.
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(waitMs)) {
      return error = StoreLockMessage(waitMs), false;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

struct SettingsFileLock::Held {};

SettingsFileLock::SettingsFileLock() = default;
SettingsFileLock::~SettingsFileLock() = default;

bool LockSettingsOf(const std::string&, SettingsFileLock&, bool, std::string&) { return true; }

}  // namespace zx::tool
