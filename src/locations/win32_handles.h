// Windows: the owners of the handles the library, the tool and the tests open, one per kind (see
// unique_handle.h). Each close keeps the thread's last error, so that an owner reset between a
// failing call and GetLastError does not change why the call failed.
#pragma once
#include <windows.h>

#include "unique_handle.h"

namespace zx {

// Closes through close, keeping GetLastError as it was.
template <typename Handle, auto close>
void CloseKeepingLastError(Handle handle) noexcept {
  const DWORD error = GetLastError();
  close(handle);
  SetLastError(error);
}

// What CreateFileA and CreateFileW give: a file, a folder or a link; INVALID_HANDLE_VALUE when
// the open failed.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return INVALID_HANDLE_VALUE; }
  void Close(Handle handle) const noexcept { CloseKeepingLastError<HANDLE, CloseHandle>(handle); }
};
using UniqueFile = UniqueHandle<FileHandleTraits>;

// Every other kernel object closed with CloseHandle and null when there is none: events, mutexes,
// processes, threads, pipes, timers.
struct ObjectHandleTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { CloseKeepingLastError<HANDLE, CloseHandle>(handle); }
};
using UniqueObject = UniqueHandle<ObjectHandleTraits>;

// A directory search of FindFirstFileA and FindFirstFileW.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle None() noexcept { return INVALID_HANDLE_VALUE; }
  void Close(Handle handle) const noexcept { CloseKeepingLastError<HANDLE, FindClose>(handle); }
};
using UniqueFind = UniqueHandle<FindHandleTraits>;

// A library loaded with LoadLibrary or LoadLibraryEx.
struct ModuleHandleTraits {
  using Handle = HMODULE;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { CloseKeepingLastError<HMODULE, FreeLibrary>(handle); }
};
using UniqueModule = UniqueHandle<ModuleHandleTraits>;

}  // namespace zx
