// The helper programs' side of HeldProcess: the release event a helper opens by the name it is
// given, and the wait that keeps its hold until the test sets it, bounded so that a test that
// never sets the event still ends.
#pragma once
#include <windows.h>

#include "win32_handles.h"

namespace zx::test {

constexpr DWORD kLongestHoldMs = 60000;

inline UniqueObject OpenReleaseEvent(const char* name) { return UniqueObject(OpenEventA(SYNCHRONIZE, FALSE, name)); }

// Returns once the event is set or kLongestHoldMs has passed; at once when there is no event.
inline void WaitForRelease(const UniqueObject& release) {
  if (release) WaitForSingleObject(release.get(), kLongestHoldMs);
}

}  // namespace zx::test
