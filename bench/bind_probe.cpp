// Binding as a fresh host process sees it: the time from LoadLibraryA of zandorEx.dll to its return
// ("dll"), against a program that loads the same system libraries itself and makes the same calls
// ("direct"). It imports nothing beyond the C runtime and kernel32, so neither side finds shell32
// or the version library already loaded. The time in microseconds is the exit code.
#include <windows.h>

#include <string>
#include <vector>

#include "kernel_entries.h"

namespace {

double Seconds() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return double(t.QuadPart) / double(f.QuadPart);
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\'));
}

template <typename Fn>
Fn Resolve(const char* library, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryA(library), name)));
}

// What binding must do at the least: the store directory, kernel.ini, the installed kernel's version,
// the strategy switch-off, and loading the kernel with its 47 entries.
void DirectBinding() {
  using SpecialFolderFn = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
  using RemoveFileSpecFn = BOOL(WINAPI*)(LPSTR);
  using VersionSizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
  using VersionInfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
  using QueryValueFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
  const auto specialFolder = Resolve<SpecialFolderFn>("shell32.dll", "SHGetSpecialFolderPathA");
  const auto removeFileSpec = Resolve<RemoveFileSpecFn>("shlwapi.dll", "PathRemoveFileSpecA");
  const auto versionSize = Resolve<VersionSizeFn>("version.dll", "GetFileVersionInfoSizeA");
  const auto versionInfo = Resolve<VersionInfoFn>("version.dll", "GetFileVersionInfoA");
  const auto queryValue = Resolve<QueryValueFn>("version.dll", "VerQueryValueA");

  char appData[MAX_PATH] = {};
  specialFolder(nullptr, appData, 0x1a /* CSIDL_APPDATA */, TRUE);
  const std::string store = std::string(appData) + "\\Velmora\\VELTRA\\ZandorKernel\\";
  CreateDirectoryA(store.c_str(), nullptr);
  const std::string ini = store + "kernel.ini";
  char names[2048];
  GetPrivateProfileSectionNamesA(names, sizeof names, ini.c_str());
  char exe[261] = {};
  GetModuleFileNameA(nullptr, exe, 260);
  removeFileSpec(exe);
  const std::string kernelPath = std::string(exe) + "\\zandor.dll";
  const DWORD size = versionSize(kernelPath.c_str(), nullptr);
  std::vector<char> block(size);
  versionInfo(kernelPath.c_str(), 0, size, block.data());
  void* info;
  UINT len;
  queryValue(block.data(), "\\", &info, &len);
  WritePrivateProfileStringA("kernel", "strategy", "0", ini.c_str());
  const HMODULE kernel = LoadLibraryA(kernelPath.c_str());
  for (const auto& entry : zx::kKernelEntries) GetProcAddress(kernel, entry.name);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string dll = ExeFolder() + "\\zandorEx.dll";
  const double start = Seconds();
  if (mode == "dll") {
    if (LoadLibraryA(dll.c_str()) == nullptr) return 0;
  } else if (mode == "direct") {
    DirectBinding();
  } else {
    return 0;
  }
  return int((Seconds() - start) * 1e6);
}
