// Windows: the owners of the kernel handles the library and the tool open (see unique_handle.h).
#pragma once
#include <windows.h>

#include "unique_handle.h"

namespace zx {

// What CreateFileA and CreateFileW give: a file, a folder or a link; INVALID_HANDLE_VALUE when
// the open failed.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return INVALID_HANDLE_VALUE; }
  void Close(Handle handle) const noexcept { CloseHandle(handle); }
};
using UniqueFile = UniqueHandle<FileHandleTraits>;

// A directory search of FindFirstFileA and FindFirstFileW.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return INVALID_HANDLE_VALUE; }
  void Close(Handle handle) const noexcept { FindClose(handle); }
};
using UniqueFind = UniqueHandle<FindHandleTraits>;

// A kernel object of CreateEventA, OpenEventA and their kind; null when the call failed.
struct KernelObjectTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { CloseHandle(handle); }
};
using UniqueKernelObject = UniqueHandle<KernelObjectTraits>;

}  // namespace zx
