// A C stream over a handle opened with every sharing mode: the C library's own open denies
// deleting, so a reader here would make an updater's rename fail.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "input_file.h"

namespace zx {

InputFile OpenForReading(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  // A device or a pipe can block a read for good; only files on disk are read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return nullptr;
  }
  // From here the descriptor owns the handle, and then the stream owns the descriptor.
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) _close(descriptor);
  return InputFile(stream);
}

bool LastFailureWasHeld() {
  const DWORD code = GetLastError();
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

}  // namespace zx
