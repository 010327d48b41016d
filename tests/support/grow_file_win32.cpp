#include <windows.h>
#include <winioctl.h>

#include "package_builder.h"
#include "win32_handles.h"

namespace zx::test {

bool GrowFile(const std::string& path, std::uint64_t size) {
  const UniqueFile owned(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!owned) return false;
  const HANDLE file = owned.get();
  // A sparse file takes no disk space; where the file system cannot make one, demand real room.
  DWORD returned = 0;
  const bool sparse = DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) != FALSE;
  const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
  ULARGE_INTEGER freeBytes{};
  GetDiskFreeSpaceExA(folder.c_str(), &freeBytes, nullptr, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size);
  const bool grown = (sparse || freeBytes.QuadPart > 2 * size) && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) &&
                     SetEndOfFile(file);
  return grown;
}

}  // namespace zx::test
