// Store files through the ANSI Win32 functions, flushed and written through.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "ansi_text.h"
#include "kernel_locations.h"
#include "settings_lock.h"
#include "store_files.h"
#include "store_names.h"
#include "win32_handles.h"

namespace zx::tool {
namespace {

// A host reading kernel.ini or a package file holds it for milliseconds; a rename that meets such a
// reader is tried again for about a second before it is reported.
constexpr int kRenameTries = 50;
constexpr DWORD kRenamePauseMs = 20;
constexpr DWORD kCopyChunkBytes = 64 * 1024;
constexpr DWORD kLockPollMs = 25;  // a waiting command notices the lock's release within a blink

using Handle = UniqueFile;

// What a private key and its folder are created with: a protected access list (nothing inherited
// from the folders above) that lets in the user running the tool alone, as 0600 and 0700 do on
// Linux. A folder passes the entry on to what is created in it.
class OwnerOnlySecurity {
 public:
  explicit OwnerOnlySecurity(bool folder) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    const Handle owner(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<std::uint8_t[]> user(new std::uint8_t[size ? size : 1]);
    char* sid = nullptr;
    if (size == 0 || !GetTokenInformation(token, TokenUser, user.get(), size, &size) ||
        !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid)) {
      return;
    }
    const std::string sddl = std::string("D:P(A;") + (folder ? "OICI" : "") + ";FA;;;" + sid + ")";
    LocalFree(sid);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
      descriptor_ = nullptr;
    }
    attributes_.lpSecurityDescriptor = descriptor_;
  }
  ~OwnerOnlySecurity() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
  }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
  // Null when the descriptor could not be made: nothing private is then created.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ != nullptr ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

Handle Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
            SECURITY_ATTRIBUTES* security = nullptr) {
  return Handle(CreateFileA(path.c_str(), access, share, security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// By character: "q表" ends in the byte 0x5C under 932 but has no separator to drop.
std::string WithoutSeparator(std::string path) {
  const LeadByteRule lead = ProcessCodePage().isLeadByte;
  while (path.size() > 1 && EndsWithSeparator(path, lead)) path.pop_back();
  return path;
}

std::string SystemMessage(DWORD code) {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                 nullptr);
  std::string s = text;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '.')) s.pop_back();
  return s.empty() ? "error " + std::to_string(code) : s;
}

bool Transient(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED || code == ERROR_LOCK_VIOLATION; }

bool MoveWithRetries(const std::string& from, const std::string& to, DWORD flags, std::string& error) {
  const std::string source = WithoutSeparator(from), target = WithoutSeparator(to);
  DWORD code = 0;
  for (int attempt = 0; attempt < kRenameTries; ++attempt) {
    if (MoveFileExA(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return true;
    code = GetLastError();
    if (!Transient(code)) break;
    Sleep(kRenamePauseMs);
  }
  error = "cannot rename " + source + " to " + target + ": " + SystemMessage(code);
  return false;
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > kCopyChunkBytes ? kCopyChunkBytes : DWORD(size);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool IsFolder(const WIN32_FIND_DATAA& found) { return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool Missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// Opens path for reading, sharing everything, while another process's hold lasts at most about a
// second. Sharing everything, the open handle in turn lets every reader in and keeps out anyone
// who would deny reading, for as long as it is held.
FileRead OpenHeld(const std::string& path, Handle& file, std::string& why) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && Missing(GetLastError())) return FileRead::Absent;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return why = "it is a folder", FileRead::Unreadable;
  }
  DWORD code = 0;
  for (int attempt = 0; attempt < kRenameTries; ++attempt) {
    file = Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (file) return FileRead::Read;
    code = GetLastError();
    if (Missing(code)) return FileRead::Absent;
    if (!Transient(code)) break;
    Sleep(kRenamePauseMs);
  }
  why = SystemMessage(code);
  return FileRead::Unreadable;
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Deletes a junction or symbolic link itself. A handle opened on the link, not on what it leads
// to, is what gets deleted; where the system hands out the target even when asked for the link
// (Wine over a Linux symbolic link does, and its folder removal would take an empty target with
// it), the link is left in place and reported instead.
bool RemoveLink(const std::string& path) {
  constexpr DWORD kOpenLink = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  const Handle link(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                kOpenLink, nullptr));
  if (!link) return false;
  BY_HANDLE_FILE_INFORMATION self{};
  if (!GetFileInformationByHandle(link.get(), &self) || !IsLink(self.dwFileAttributes)) return false;
  const Handle target(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (target) {
    BY_HANDLE_FILE_INFORMATION followed{};
    if (!GetFileInformationByHandle(target.get(), &followed) || SameFile(self, followed)) return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return SetFileInformationByHandle(link.get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

}  // namespace

// Found, not created: install creates every level it needs, and the other commands write nothing
// into a store that is not there.
std::string DefaultStoreDirectory() { return FindKernelStoreDirectory(kProductKey, kKernelFolderName); }

bool MakeFolders(const std::string& folder, Access access) {
  const std::string path = WithoutSeparator(folder);
  std::optional<OwnerOnlySecurity> ownerOnly;
  SECURITY_ATTRIBUTES* last = nullptr;
  if (access == Access::OwnerOnly && (last = ownerOnly.emplace(true).attributes()) == nullptr) return false;
  const LeadByteRule lead = ProcessCodePage().isLeadByte;
  // Level by level, splitting only at separator characters: "q表z" is one folder, not "q" and "z".
  for (std::size_t at = path.empty() ? std::string::npos : FindSeparator(path, CharacterEnd(path, 0, lead), lead);
       at != std::string::npos; at = FindSeparator(path, at + 1, lead)) {
    // Drive and share prefixes fail harmlessly; only the final check counts.
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), last);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const std::string& path) { return GetFileAttributesA(WithoutSeparator(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(WithoutSeparator(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && IsLink(attributes);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(WithoutSeparator(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FileRead ReadFileInPieces(const std::string& path, const std::function<void(std::span<const std::uint8_t>)>& take,
                          std::string& why) {
  Handle file;
  const FileRead opened = OpenHeld(path, file, why);
  if (opened != FileRead::Read) return opened;
  std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kReadPieceBytes]);
  DWORD got = 0;
  while (ReadFile(file.get(), chunk.get(), DWORD(kReadPieceBytes), &got, nullptr)) {
    if (got == 0) return FileRead::Read;
    take(std::span<const std::uint8_t>(chunk.get(), got));
  }
  why = SystemMessage(GetLastError());
  return FileRead::Unreadable;
}

bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, std::string& error, Access access) {
  std::optional<OwnerOnlySecurity> ownerOnly;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (access == Access::OwnerOnly && (security = ownerOnly.emplace(false).attributes()) == nullptr) {
    return error = "cannot create " + path + " for its owner alone: " + SystemMessage(GetLastError()), false;
  }
  Handle file = Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, security);
  if (!file) return error = "cannot create " + path + ": " + SystemMessage(GetLastError()), false;
  if (!WriteAll(file.get(), bytes.data(), bytes.size()) || !FlushFileBuffers(file.get())) {
    error = "cannot write " + path + ": " + SystemMessage(GetLastError());
    file.reset();
    return DeleteFileA(path.c_str()), false;
  }
  return true;
}

#ifdef ZX_TOOL_TEST_SEAMS
namespace {
std::atomic<int> g_failCopyReadsFrom{0};
std::atomic<int> g_copyReads{0};
}  // namespace

void FailCopyReadsFrom(int read) {
  g_copyReads = 0;
  g_failCopyReadsFrom = read;
}
#endif

namespace {

BOOL ReadForCopy(HANDLE file, std::uint8_t* buffer, DWORD size, DWORD& got) {
#ifdef ZX_TOOL_TEST_SEAMS
  if (const int from = g_failCopyReadsFrom; from != 0 && ++g_copyReads >= from) {
    got = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
#endif
  return ReadFile(file, buffer, size, &got, nullptr);
}

}  // namespace

bool CopyToNewFile(const std::string& from, const std::string& to, std::string& error) {
  const Handle source = Open(from, GENERIC_READ, kShareAll, OPEN_EXISTING);
  if (!source) return error = "cannot open " + from + ": " + SystemMessage(GetLastError()), false;
  const Handle target = Open(to, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
  if (!target) return error = "cannot create " + to + ": " + SystemMessage(GetLastError()), false;
  std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kCopyChunkBytes]);
  for (;;) {
    DWORD got = 0;
    // Only a successful read of nothing is the end: a failing read is no short file.
    if (!ReadForCopy(source.get(), chunk.get(), kCopyChunkBytes, got)) {
      return error = "cannot read " + from + ": " + SystemMessage(GetLastError()), false;
    }
    if (got == 0) break;
    if (!WriteAll(target.get(), chunk.get(), got)) {
      return error = "cannot write " + to + ": " + SystemMessage(GetLastError()), false;
    }
  }
  if (!FlushFileBuffers(target.get())) return error = "cannot flush " + to + ": " + SystemMessage(GetLastError()), false;
  return true;
}

void KeepPermissions(const std::string&, const std::string&) {}

bool Rename(const std::string& from, const std::string& to, std::string& error) {
  return MoveWithRetries(from, to, 0, error);
}

bool ReplaceByRename(const std::string& from, const std::string& to, std::string& error) {
  return MoveWithRetries(from, to, MOVEFILE_REPLACE_EXISTING, error);
}

std::string FileInUse(const std::string& path) {
  const std::string target = WithoutSeparator(path);
  const DWORD attributes = GetFileAttributesA(target.c_str());
  // A link is deleted, never followed, so nothing behind it can be in use for this store.
  if (attributes == INVALID_FILE_ATTRIBUTES || IsLink(attributes)) return {};
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // Write access, sharing everything: a loaded module (its image section) and a handle that
    // denies writing refuse it; a reader that shares writing is let be and never disturbed.
    const Handle file = Open(target, GENERIC_WRITE, kShareAll, OPEN_EXISTING);
    if (file) return {};
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? std::string() : target;
  }
  WIN32_FIND_DATAA found;
  const UniqueFind search(FindFirstFileA((target + "\\*").c_str(), &found));
  if (!search) return {};
  std::string inUse;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    inUse = FileInUse(target + "\\" + name);
  } while (inUse.empty() && FindNextFileA(search.get(), &found));
  return inUse;
}

bool RemoveTree(const std::string& path, std::string& failed) {
  const std::string target = WithoutSeparator(path);
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (IsLink(attributes)) {
    if (RemoveLink(target)) return true;
    return failed = target + " (a link, deleted only by itself)", false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (DeleteFileA(target.c_str())) return true;
    return failed = target, false;
  }
  for (const StoreEntry& entry : ListFolder(target)) {
    if (!RemoveTree(target + "\\" + entry.name, failed)) return false;
  }
  if (RemoveDirectoryA(target.c_str())) return true;
  return failed = target, false;
}

std::vector<StoreEntry> ListFolder(const std::string& folder) {
  std::vector<StoreEntry> entries;
  WIN32_FIND_DATAA found;
  const UniqueFind search(FindFirstFileA((WithoutSeparator(folder) + "\\*").c_str(), &found));
  if (!search) return entries;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") entries.push_back({name, IsFolder(found)});
  } while (FindNextFileA(search.get(), &found));
  return entries;
}

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(std::size_t(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), n, nullptr, nullptr);
  return text;
}

// Walks folder (wide, ending with a backslash) below root; relative names in UTF-8.
bool Walk(const std::wstring& folder, const std::wstring& relative, std::vector<std::string>& found, DWORD& failure) {
  WIN32_FIND_DATAW entry;
  const UniqueFind search(FindFirstFileW((folder + relative + L"*").c_str(), &entry));
  if (!search) {
    failure = GetLastError();
    return failure == ERROR_FILE_NOT_FOUND;
  }
  bool ok = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A junction or link is not followed: what it leads to is not in the package.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) ok = Walk(folder, relative + name + L"\\", found, failure);
    } else {
      std::string utf8 = Utf8(relative + name);
      std::replace(utf8.begin(), utf8.end(), '\\', '/');
      found.push_back(std::move(utf8));
    }
  } while (ok && FindNextFileW(search.get(), &entry));
  return ok;
}

}  // namespace

bool ListFilesBelow(const std::string& folder, std::vector<std::string>& utf8Names, std::string& error) {
  const std::u16string wide = ToUtf16(folder, ProcessCodePage());
  DWORD failure = 0;
  if (!Walk(std::wstring(wide.begin(), wide.end()), L"", utf8Names, failure)) {
    return error = "cannot list " + folder + ": error " + std::to_string(failure), false;
  }
  return true;
}

std::string UniqueToken() {
  static std::atomic<std::uint32_t> counter{0};
  return FormatUniqueToken(GetCurrentProcessId(), GetTickCount64(), counter++);
}

FileRead LoadSettingsFile(const std::string& path, KernelSettings& settings, std::string& why) {
  // Held open while the profile functions read it, so that no one can shut them out meanwhile and
  // have an unread file taken for one without settings.
  Handle held;
  const FileRead opened = OpenHeld(path, held, why);
  if (opened != FileRead::Read) return opened;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(held.get(), &size)) return why = SystemMessage(GetLastError()), FileRead::Unreadable;
  if (static_cast<std::uint64_t>(size.QuadPart) > kSettingsFileMaxBytes) {
    return why = OversizedSettingsText(static_cast<std::uint64_t>(size.QuadPart)), FileRead::Unreadable;
  }
  if (!settings.LoadFrom(path)) return why = "the library cannot read it", FileRead::Unreadable;
  return FileRead::Read;
}

struct StoreLock::Held {
  UniqueFile file;  // opened to be deleted on close: the lock file goes with the handle
};

StoreLock::StoreLock() = default;
StoreLock::~StoreLock() = default;

bool LockStore(const std::string& store, StoreLock& lock, std::string& error) {
  const std::string path = store + kLockFileName;
  const std::uint32_t waitMs = StoreLockWaitMs();
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    // No sharing at all: while one command has it open, every other open fails at once. The file
    // goes when the handle does, however the command ends; an open that meets its pending
    // deletion is refused with access denied, and tried again.
    UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file) {
      lock.held_ = std::make_unique<StoreLock::Held>();
      lock.held_->file = std::move(file);
      return true;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION) {
      return error = "cannot open the store lock " + path + ": " + SystemMessage(code), false;
    }
    if (GetTickCount64() - start >= waitMs) return error = StoreLockMessage(waitMs), false;
    Sleep(kLockPollMs);
  }
}

struct SettingsFileLock::Held {
  SettingsLock lock;
};

SettingsFileLock::SettingsFileLock() = default;
SettingsFileLock::~SettingsFileLock() = default;

bool LockSettingsOf(const std::string& store, SettingsFileLock& lock, bool forWrite, std::string& error) {
  const std::string settings = store + kSettingsFileName;
  auto held = std::make_unique<SettingsFileLock::Held>();
  // A command that only reads creates nothing: before the first start has made the lock file, no
  // start can be holding it.
  held->lock = LockSettingsFile(settings, kSettingsLockWaitMs, forWrite);
  switch (held->lock.state) {
    case SettingsLockState::Held:
      lock.held_ = std::move(held);
      return true;
    case SettingsLockState::NoFolder:
    case SettingsLockState::NoLockFile:
      return true;
    case SettingsLockState::TimedOut:
      return error = settings + " is being read or written by another program (its lock " + settings +
                     kSettingsLockSuffix + " stayed held for " + std::to_string(kSettingsLockWaitMs / 1000) + " s)",
             false;
    case SettingsLockState::Failed:
      break;
  }
  if (!forWrite) return true;
  return error = "cannot take the lock " + settings + kSettingsLockSuffix + ": " + SystemMessage(GetLastError()), false;
}

}  // namespace zx::tool
