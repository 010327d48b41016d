// The one process-wide lock around binding, unbinding and every exported call. Re-entrant for its
// holder, so a kernel callback on the calling thread may call exports again.
#pragma once

namespace zx {

void EnterApiLock();
void LeaveApiLock();

class ApiLockGuard {
 public:
  ApiLockGuard() { EnterApiLock(); }
  ~ApiLockGuard() { LeaveApiLock(); }
  ApiLockGuard(const ApiLockGuard&) = delete;
  ApiLockGuard& operator=(const ApiLockGuard&) = delete;
};

}  // namespace zx
