#include "system_library_win32.h"

#include <cstring>

namespace zx {

HMODULE LoadSystemLibrary(const char* name, DWORD searchFlags) {
  HMODULE module = LoadLibraryExA(name, nullptr, searchFlags);
  if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  const std::size_t nameBytes = std::strlen(name) + 1;
  char path[MAX_PATH];
  const UINT length = GetSystemDirectoryA(path, MAX_PATH);
  if (length == 0 || length + 1 + nameBytes > MAX_PATH) return nullptr;
  path[length] = '\\';
  std::memcpy(path + length + 1, name, nameBytes);
  return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace zx
