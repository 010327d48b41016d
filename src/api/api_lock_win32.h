// The one process-wide lock around binding, unbinding and every exported call. Re-entrant for its
// holder, so a kernel callback on the calling thread may call exports again.
#pragma once
#include <windows.h>

namespace zx {

// Initialised by static initialisation, before the loader's attach notification binds the kernel,
// and deleted by static termination, after the detach notification has unbound it. The guard
// enters it directly, so an export costs no more than the critical section and the call.
extern CRITICAL_SECTION gApiLock;

class ApiLockGuard {
 public:
  ApiLockGuard() { EnterCriticalSection(&gApiLock); }
  ~ApiLockGuard() { LeaveCriticalSection(&gApiLock); }
  ApiLockGuard(const ApiLockGuard&) = delete;
  ApiLockGuard& operator=(const ApiLockGuard&) = delete;
};

}  // namespace zx
