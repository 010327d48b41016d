// Loading a library of the system from the system folder only.
#pragma once
#include <windows.h>

namespace zx {

// name from the system folder, never from the host's folder or the search path. searchFlags is
// LOAD_LIBRARY_SEARCH_SYSTEM32 in the product; where the system refuses them as a bad parameter
// (Windows 7 without the update that adds that flag), the library is loaded by its full path in
// the system folder, with its own imports looked up beside it first. NULL when it cannot be loaded.
HMODULE LoadSystemLibrary(const char* name, DWORD searchFlags = LOAD_LIBRARY_SEARCH_SYSTEM32);

}  // namespace zx
