#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <string>

#include "kernel_locations.h"

namespace zx {
namespace {

// The last store directory formed, kept so that a debugger or a dump of the host shows which store
// this load used. Only ever replaced, never read back in place of a fresh computation; callers hold
// the API lock, which is all the protection it needs.
std::string g_lastStoreDirectory;

// The roaming folder in the ANSI code page, judged by its UTF-16 characters, as the shell keeps it;
// "" when it cannot be had, is too long, or holds a character the code page has no form for (the
// narrow text would then name some other folder, or none).
std::string AppDataFolder(BOOL create) {
  std::array<wchar_t, kAppDataBufferChars> wide{};
  // A failing call leaves the buffer empty, which gives the empty store.
  SHGetSpecialFolderPathW(nullptr, wide.data(), CSIDL_APPDATA, create);
  wide.back() = L'\0';
  const int chars = int(std::char_traits<wchar_t>::length(wide.data()));
  if (chars == 0 || std::size_t(chars) > kAppDataMaxChars) return {};
  BOOL lossy = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), chars, nullptr, 0, nullptr, &lossy);
  if (bytes <= 0 || lossy) return {};
  std::string narrow(std::size_t(bytes), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), chars, narrow.data(), bytes, nullptr, &lossy);
  return lossy ? std::string() : narrow;
}

std::string StoreDirectory(std::string_view productKey, std::string_view kernelFolderName, BOOL createAppData) {
  return StoreDirectoryFromAppData(AppDataFolder(createAppData), productKey, kernelFolderName,
                                   ProcessCodePage().isLeadByte);
}

// The executable's whole path: the buffer grows until GetModuleFileNameA leaves room to spare,
// since a filled buffer may hold a cut path (without a terminator on some systems), and a cut
// before a double-byte character that does not fit leaves one byte unused. "" when it fails or the
// path is longer than any Windows has.
std::string ExecutablePath() {
  for (std::size_t size = MAX_PATH + 1;; size = std::min(size * 2, kModulePathMaxBytes)) {
    std::string path(size, '\0');
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), DWORD(size));
    if (n == 0) return {};
    if (std::size_t(n) + 2 <= size) return path.substr(0, std::min<std::size_t>(n, path.find('\0')));
    if (size == kModulePathMaxBytes) return {};
  }
}

}  // namespace

std::string GetKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName) {
  std::string dir = StoreDirectory(productKey, kernelFolderName, TRUE);
  if (dir.empty()) return dir;
  // Makes only the last level: a store whose vendor or product folder is missing stays absent.
  CreateDirectoryA(dir.c_str(), nullptr);
  g_lastStoreDirectory = dir;
  return dir;
}

std::string FindKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName) {
  return StoreDirectory(productKey, kernelFolderName, FALSE);
}

std::string GetDefaultKernelPath() {
  // The host executable's folder, never this library's: the installed kernel sits beside the host.
  return DefaultKernelPathFromFolder(ExecutableFolder(ExecutablePath(), ProcessCodePage().isLeadByte));
}

}  // namespace zx
