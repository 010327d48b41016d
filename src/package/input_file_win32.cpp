// A C stream over a handle opened with every sharing mode: the C library's own open denies
// deleting, so a reader here would make an updater's rename fail.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "input_file.h"
#include "win32_handles.h"

namespace zx {

InputFile OpenForReading(const std::string& path) {
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;
  // A device or a pipe can block a read for good; only files on disk are read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return nullptr;
  // From here the descriptor owns the handle, and then the stream owns the descriptor.
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
  if (descriptor == -1) return nullptr;
  file.release();
  std::FILE* stream = _fdopen(descriptor, "rb");
  if (stream == nullptr) _close(descriptor);
  return InputFile(stream);
}

bool LastFailureWasHeld() {
  const DWORD code = GetLastError();
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
}

}  // namespace zx
