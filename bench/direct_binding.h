// The floors: the calls a start must make at the least with the library's design, made directly,
// each job in one function, so that a figure compares the library with exactly the work it has to
// do and no more. Files are read through the handle that opened them, version words come from the
// portable PE reader through that handle (no version library), the manifest is opened, sized and
// read once, and the kernel file is opened once, kept open until the kernel has loaded, and read
// once for its digest. The system libraries are loaded here, as a host without zandorEx.dll would
// have to, and their functions resolved once, so that repeated runs in one process measure only
// the calls. Everything of the library used here is portable code or opens nothing of its own.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_facts.h"
#include "kernel_entries.h"
#include "manifest_cipher.h"
#include "md5.h"
#include "package_manifest.h"
#include "pe_version.h"

namespace bench {

template <typename Fn>
Fn Resolve(const char* library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryA(library), name)));
}

struct Functions {
  BOOL(WINAPI* specialFolder)(HWND, LPWSTR, int, BOOL) = Resolve<decltype(specialFolder)>("shell32.dll", "SHGetSpecialFolderPathW");
  BOOL(WINAPI* removeFileSpec)(LPSTR) = Resolve<decltype(removeFileSpec)>("shlwapi.dll", "PathRemoveFileSpecA");
};

inline const Functions& Calls() {
  static const Functions f;
  return f;
}

constexpr std::uint32_t kPackageVersion = 123;
constexpr DWORD kDigestBuffer = 32 * 4098;  // the digest's reads, as the library makes them

// The store: the roaming folder from the shell in its characters, in the ANSI code page, its last
// level made, as every start does.
inline std::string StorePath() {
  wchar_t wide[MAX_PATH] = {};
  Calls().specialFolder(nullptr, wide, 0x1a /* CSIDL_APPDATA */, TRUE);
  char appData[2 * MAX_PATH] = {};
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, appData, sizeof appData, nullptr, nullptr);
  const std::string store = std::string(appData) + "\\Velmora\\VELTRA\\ZandorKernel\\";
  CreateDirectoryA(store.c_str(), nullptr);
  return store;
}

inline std::string InstalledKernelPath() {
  char exe[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  Calls().removeFileSpec(exe);
  return std::string(exe) + "\\zandor.dll";
}

// A file opened for reading, null when it is not there.
inline HANDLE OpenRead(const std::string& path, DWORD share) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline std::uint64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? std::uint64_t(size.QuadPart) : zx::kFileNotFound;
}

// The version word of an open file: its size and the PE reader's few reads.
inline unsigned VersionWordOf(HANDLE file) {
  zx::FileVersion version;
  zx::ReadOpenFileVersion(file, SizeOf(file), version);
  return version.build;
}

// The installed kernel's version word, which every start compares.
inline unsigned InstalledVersion() {
  const HANDLE file = OpenRead(InstalledKernelPath(), kShareAll);
  if (file == nullptr) return 0;
  const unsigned word = VersionWordOf(file);
  CloseHandle(file);
  return word;
}

// Whether the library has the settings lock: a build of it from before the lock, measured for
// comparison, has floors without it, since they make the calls of that build's design.
#if __has_include("settings_lock.h")
inline constexpr bool kSettingsLocked = true;
#else
inline constexpr bool kSettingsLocked = false;
#endif

// The settings lock that every reader and writer of kernel.ini takes: a byte of kernel.ini.lock
// beside it, locked for the one read or write. Not held when the store's folder is missing.
class SettingsLock {
 public:
  explicit SettingsLock(const std::string& ini)
      : file_(!kSettingsLocked ? INVALID_HANDLE_VALUE
                               : CreateFileA((ini + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr)) {
    if (file_ != INVALID_HANDLE_VALUE) LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at_);
  }
  ~SettingsLock() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    UnlockFileEx(file_, 0, 1, 0, &at_);
    CloseHandle(file_);
  }
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;

 private:
  HANDLE file_;
  OVERLAPPED at_{};
};

// The settings as the profile functions read them, under the lock: the section names, then the
// one section.
inline void ReadSettings(const std::string& ini) {
  const SettingsLock lock(ini);
  char names[2048];
  GetPrivateProfileSectionNamesA(names, sizeof names, ini.c_str());
  char lines[2048];
  GetPrivateProfileSectionA("kernel", lines, sizeof lines, ini.c_str());
}

// One key written, under the lock.
inline void WriteSetting(const std::string& ini, const char* key, const char* value) {
  const SettingsLock lock(ini);
  WritePrivateProfileStringA("kernel", key, value, ini.c_str());
}

// The manifest: opened, sized and read once, decrypted and parsed.
inline bool ReadManifest(const std::string& folder, const zx::ManifestKey& key, zx::PackageManifest& manifest) {
  const HANDLE file = OpenRead(folder + "fileinfo.dat", kShareAll);
  if (file == nullptr) return false;
  std::uint8_t encrypted[zx::kManifestMaxBytes];
  DWORD got = 0;
  const bool read = SizeOf(file) <= sizeof encrypted && ReadFile(file, encrypted, sizeof encrypted, &got, nullptr);
  CloseHandle(file);
  std::uint8_t payload[zx::kManifestMaxBytes];
  std::int32_t length = std::int32_t(sizeof payload);
  if (!read || !zx::DecryptManifest(encrypted, std::int32_t(got), key, payload, length)) return false;
  zx::ParseManifestPayload(payload, std::uint32_t(length), manifest);
  return true;
}

// The rest of a file's check through its open handle: size, version word, one read with its MD5.
inline bool FileMatches(HANDLE file, const zx::ManifestEntry& entry) {
  std::vector<std::uint8_t> buffer(kDigestBuffer);  // a start's own, as fresh as the library's
  if (SizeOf(file) != entry.size || VersionWordOf(file) != entry.version) return false;
  LARGE_INTEGER start{};
  SetFilePointerEx(file, start, nullptr, FILE_BEGIN);
  zx::Md5Context md5;
  zx::Md5Init(md5);
  DWORD got = 0;
  while (ReadFile(file, buffer.data(), kDigestBuffer, &got, nullptr) && got != 0) zx::Md5Update(md5, buffer.data(), got);
  return zx::Md5Final(md5) == entry.digest;
}

// The package's work: its manifest, then its one file opened (kept from writers until the caller
// closes it, after the load) and checked. Null when the package does not pass.
inline HANDLE CheckPackage(const std::string& folder, const zx::ManifestKey& key) {
  zx::PackageManifest manifest;
  if (!ReadManifest(folder, key, manifest) || manifest.entries.size() != 1) return nullptr;
  const HANDLE file = OpenRead(folder + manifest.entries[0].name, FILE_SHARE_READ);
  if (file != nullptr && !FileMatches(file, manifest.entries[0])) {
    CloseHandle(file);
    return nullptr;
  }
  return file;
}

// The work a package adds to a start, as the fixed cost's floor counts it: the settings read, the
// installed kernel's version, the package checked (its file closed at once).
inline void PackageWork(const std::string& store, const zx::ManifestKey& key) {
  ReadSettings(store + "kernel.ini");
  InstalledVersion();
  if (const HANDLE held = CheckPackage(store + std::to_string(kPackageVersion) + "\\", key)) CloseHandle(held);
}

// A whole start, leaving the kernel loaded as binding does; a caller that repeats it frees the
// returned module. Without a store: the settings looked for and not found, the installed kernel's
// version, the installed kernel. With package, the store's kernel.ini names package version 123:
// the settings read, the installed kernel's version, the package checked, its kernel loaded.
// Without a store the lock's file cannot be made: that one failed open tells there are no settings.
inline HMODULE DirectBinding(const zx::ManifestKey& key, bool package = false) {
  const std::string store = StorePath();
  const std::string ini = store + "kernel.ini";
  if (package) {
    ReadSettings(ini);
  } else if (kSettingsLocked) {
    const SettingsLock lock(ini);  // no store's folder: no lock to take, no settings to read
  } else if (const HANDLE settings = OpenRead(ini, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
    CloseHandle(settings);  // looked for, and not found
  }
  InstalledVersion();
  HMODULE kernel = nullptr;
  if (package) {
    const std::string folder = store + std::to_string(kPackageVersion) + "\\";
    const HANDLE held = CheckPackage(folder, key);
    kernel = LoadLibraryExA((folder + "zandor.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (held != nullptr) CloseHandle(held);
  } else {
    kernel = LoadLibraryA(InstalledKernelPath().c_str());
  }
  for (const auto& entry : zx::kKernelEntries) GetProcAddress(kernel, entry.name);
  return kernel;
}

}  // namespace bench
