// The calls binding must make at the least, made directly: the store directory, kernel.ini, the
// installed kernel's version, the strategy switch-off, and loading the kernel with its 47 entries;
// with a package, the floor of its verification in place of the switch-off. The system libraries
// are loaded here, as a host without zandorEx.dll would have to, and their functions resolved once,
// so that repeated runs in one process measure only the calls. Md5 comes from the caller (the
// portable md5.cpp), so that nothing here links the library.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "kernel_entries.h"
#include "md5.h"

namespace bench {

template <typename Fn>
Fn Resolve(const char* library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryA(library), name)));
}

struct Functions {
  BOOL(WINAPI* specialFolder)(HWND, LPSTR, int, BOOL) = Resolve<decltype(specialFolder)>("shell32.dll", "SHGetSpecialFolderPathA");
  BOOL(WINAPI* removeFileSpec)(LPSTR) = Resolve<decltype(removeFileSpec)>("shlwapi.dll", "PathRemoveFileSpecA");
  DWORD(WINAPI* versionSize)(LPCSTR, LPDWORD) = Resolve<decltype(versionSize)>("version.dll", "GetFileVersionInfoSizeA");
  BOOL(WINAPI* versionInfo)(LPCSTR, DWORD, DWORD, LPVOID) = Resolve<decltype(versionInfo)>("version.dll", "GetFileVersionInfoA");
  BOOL(WINAPI* queryValue)(LPCVOID, LPCSTR, LPVOID*, PUINT) = Resolve<decltype(queryValue)>("version.dll", "VerQueryValueA");
};

inline const Functions& Calls() {
  static const Functions f;
  return f;
}

// The version word through the system's version functions.
inline unsigned VersionWord(const std::string& path) {
  const Functions& f = Calls();
  const DWORD size = f.versionSize(path.c_str(), nullptr);
  std::vector<char> block(size);
  f.versionInfo(path.c_str(), 0, size, block.data());
  void* info = nullptr;
  UINT len = 0;
  if (!f.queryValue(block.data(), "\\", &info, &len) || info == nullptr) return 0;
  return static_cast<const VS_FIXEDFILEINFO*>(info)->dwFileVersionLS >> 16;
}

// One read of a whole file, buffered as the digest reads it, fed to MD5 unless md5 is null.
inline bool ReadThrough(const std::string& path, zx::Md5Context* md5) {
  constexpr DWORD kBuffer = 32 * 4098;
  static std::vector<std::uint8_t> buffer(kBuffer);
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD got = 0;
  while (ReadFile(file, buffer.data(), kBuffer, &got, nullptr) && got != 0) {
    if (md5 != nullptr) zx::Md5Update(*md5, buffer.data(), got);
  }
  CloseHandle(file);
  return true;
}

// The floor of verifying a package of one file: the version lookup of the file, one read of the
// manifest, one read of the file with its MD5. Gives the digest's first byte, so that nothing is
// optimised away.
inline unsigned PackageFloor(const std::string& folder) {
  const unsigned word = VersionWord(folder + "zandor.dll");
  ReadThrough(folder + "fileinfo.dat", nullptr);
  zx::Md5Context md5;
  zx::Md5Init(md5);
  ReadThrough(folder + "zandor.dll", &md5);
  return word + zx::Md5Final(md5)[0];
}

// Leaves the kernel loaded, as binding does; a caller that repeats it frees the returned module.
// With package, the store holds kernel.ini naming package version 123, which is bound.
inline HMODULE DirectBinding(bool package = false) {
  const Functions& f = Calls();
  char appData[MAX_PATH] = {};
  f.specialFolder(nullptr, appData, 0x1a /* CSIDL_APPDATA */, TRUE);
  const std::string store = std::string(appData) + "\\Velmora\\VELTRA\\ZandorKernel\\";
  CreateDirectoryA(store.c_str(), nullptr);
  const std::string ini = store + "kernel.ini";
  char names[2048];
  GetPrivateProfileSectionNamesA(names, sizeof names, ini.c_str());
  if (package) {
    char lines[2048];
    GetPrivateProfileSectionA("kernel", lines, sizeof lines, ini.c_str());
  }
  char exe[261] = {};
  GetModuleFileNameA(nullptr, exe, 260);
  f.removeFileSpec(exe);
  std::string kernelPath = std::string(exe) + "\\zandor.dll";
  VersionWord(kernelPath);
  if (package) {
    const std::string folder = store + "123\\";
    PackageFloor(folder);
    kernelPath = folder + "zandor.dll";
  } else {
    WritePrivateProfileStringA("kernel", "strategy", "0", ini.c_str());
  }
  const HMODULE kernel = LoadLibraryA(kernelPath.c_str());
  for (const auto& entry : zx::kKernelEntries) GetProcAddress(kernel, entry.name);
  return kernel;
}

}  // namespace bench
