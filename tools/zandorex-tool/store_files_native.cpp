// Store files on a build server: std::filesystem, with fsync for what must reach the disk.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "file_facts.h"
#include "kernel_settings_text.h"
#include "store_files.h"
#include "store_names.h"

namespace zx::tool {
namespace {

namespace fs = std::filesystem;

// Trailing slashes go because parent_path of "/a/b/" is "/a/b", not "/a", and SyncParent would
// then flush the wrong folder. The size test keeps the root "/" whole.
fs::path Native(const std::string& path) {
  std::string p = HostPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return fs::path(p);
}

bool SyncPath(const fs::path& path, bool folder) {
  const int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_WRONLY);
  if (fd < 0) return false;
  // The result is kept so that the descriptor is closed whether or not the flush worked.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// A rename reaches the disk with the folder that holds the new name.
void SyncParent(const fs::path& path) { SyncPath(path.parent_path().empty() ? fs::path(".") : path.parent_path(), true); }

}  // namespace

std::string DefaultStoreDirectory() { return {}; }

// The answer comes from the final is_directory, not from the creation: a folder that already
// existed is a success, a file in its place a failure.
bool MakeFolders(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(Native(folder), ec);
  return fs::is_directory(Native(folder), ec);
}

// symlink_status looks at the link itself, so a link that leads nowhere still counts as existing
// and Rename will not replace it.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(Native(path), ec));
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream file(Native(path), std::ios::binary);
  if (!file.is_open()) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error) {
  const fs::path p = Native(path);
  // O_EXCL makes the open fail if the name is taken, so existing content is never overwritten.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return error = "cannot create " + path, false;
  std::size_t done = 0;
  // write may take fewer bytes than asked: of 10, perhaps 6 and then 4. An error leaves done
  // short, which the size comparison below turns into a failure.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += std::size_t(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) return error = "cannot write " + path, false;
  // The file's own fsync does not cover its name, which lives in the parent folder.
  SyncParent(p);
  return true;
}

// The source is read whole into memory before the target is created, so an unreadable source
// leaves no target behind.
bool CopyToNewFile(const std::string& from, const std::string& to, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(from, bytes)) return error = "cannot read " + from, false;
  return WriteNewFile(to, bytes, error);
}

bool Rename(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  // A POSIX rename silently replaces an existing file, so the target is looked for first;
  // ReplaceByRename leaves this out because replacing is its purpose.
  if (PathExists(to)) return error = to + " exists", false;
  fs::rename(Native(from), Native(to), ec);
  if (ec) return error = "cannot rename " + from + " to " + to + ": " + ec.message(), false;
  SyncParent(Native(to));
  return true;
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::rename(Native(from), Native(to), ec);
  if (ec) return error = "cannot rename " + from + " over " + to + ": " + ec.message(), false;
  SyncParent(Native(to));
  return true;
}

std::string FileInUse(const std::string&) { return {}; }

// A path that does not exist counts as removed, so callers can clean up a temporary file that may
// never have been created.
bool RemoveTree(const std::string& path, std::string& failed) {
  std::error_code ec;
  fs::remove_all(Native(path), ec);
  if (ec || PathExists(path)) return failed = path, false;
  return true;
}

std::vector<StoreEntry> ListFolder(const std::string& folder) {
  std::vector<StoreEntry> entries;
  std::error_code ec;
  // increment with an error code ends the loop on failure, where ++ would throw.
  for (fs::directory_iterator it(Native(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code keeps one entry of unknown type from ending the listing; it is
    // recorded as no folder.
    std::error_code typeError;
    entries.push_back({it->path().filename().string(), it->is_directory(typeError)});
  }
  return entries;
}

std::string UniqueToken() {
  // The counter tells apart calls within one clock tick, and being atomic it does so across
  // threads.
  static std::atomic<std::uint32_t> counter{0};
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return FormatUniqueToken(std::uint64_t(::getpid()), std::uint64_t(ticks), counter++);
}

void LoadSettingsFile(const std::string& path, KernelSettings& settings) {
  std::vector<std::uint8_t> bytes;
  // On failure settings stays as the caller passed it.
  if (!ReadWholeFile(path, bytes)) return;
  LoadSettingsText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), settings);
}

}  // namespace zx::tool
