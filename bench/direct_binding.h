// The calls binding must make at the least, made directly: the store directory, kernel.ini, the
// installed kernel's version, the strategy switch-off, and loading the kernel with its 47 entries.
// The system libraries are loaded here, as a host without zandorEx.dll would have to, and their
// functions resolved once, so that repeated runs in one process measure only the calls.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "kernel_entries.h"

namespace bench {

template <typename Fn>
Fn Resolve(const char* library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryA(library), name)));
}

// Leaves the kernel loaded, as binding does; a caller that repeats it frees the returned module.
inline HMODULE DirectBinding() {
  struct Functions {
    BOOL(WINAPI* specialFolder)(HWND, LPSTR, int, BOOL) = Resolve<decltype(specialFolder)>("shell32.dll", "SHGetSpecialFolderPathA");
    BOOL(WINAPI* removeFileSpec)(LPSTR) = Resolve<decltype(removeFileSpec)>("shlwapi.dll", "PathRemoveFileSpecA");
    DWORD(WINAPI* versionSize)(LPCSTR, LPDWORD) = Resolve<decltype(versionSize)>("version.dll", "GetFileVersionInfoSizeA");
    BOOL(WINAPI* versionInfo)(LPCSTR, DWORD, DWORD, LPVOID) = Resolve<decltype(versionInfo)>("version.dll", "GetFileVersionInfoA");
    BOOL(WINAPI* queryValue)(LPCVOID, LPCSTR, LPVOID*, PUINT) = Resolve<decltype(queryValue)>("version.dll", "VerQueryValueA");
  };
  static const Functions f;

  char appData[MAX_PATH] = {};
  f.specialFolder(nullptr, appData, 0x1a /* CSIDL_APPDATA */, TRUE);
  const std::string store = std::string(appData) + "\\Velmora\\VELTRA\\ZandorKernel\\";
  CreateDirectoryA(store.c_str(), nullptr);
  const std::string ini = store + "kernel.ini";
  char names[2048];
  GetPrivateProfileSectionNamesA(names, sizeof names, ini.c_str());
  char exe[261] = {};
  GetModuleFileNameA(nullptr, exe, 260);
  f.removeFileSpec(exe);
  const std::string kernelPath = std::string(exe) + "\\zandor.dll";
  const DWORD size = f.versionSize(kernelPath.c_str(), nullptr);
  std::vector<char> block(size);
  f.versionInfo(kernelPath.c_str(), 0, size, block.data());
  void* info;
  UINT len;
  f.queryValue(block.data(), "\\", &info, &len);
  WritePrivateProfileStringA("kernel", "strategy", "0", ini.c_str());
  const HMODULE kernel = LoadLibraryA(kernelPath.c_str());
  for (const auto& entry : zx::kKernelEntries) GetProcAddress(kernel, entry.name);
  return kernel;
}

}  // namespace bench
