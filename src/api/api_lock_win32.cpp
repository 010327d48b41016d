#include "api_lock_win32.h"

#include <windows.h>

namespace zx {
namespace {

// Built by static initialisation, before the loader's attach notification binds the kernel, and
// deleted by static termination, after the detach notification has unbound it.
class ApiLock {
 public:
  ApiLock() { InitializeCriticalSection(&section_); }
  ~ApiLock() { DeleteCriticalSection(&section_); }
  ApiLock(const ApiLock&) = delete;
  ApiLock& operator=(const ApiLock&) = delete;
  void Enter() { EnterCriticalSection(&section_); }
  void Leave() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

ApiLock gApiLock;

}  // namespace

void EnterApiLock() { gApiLock.Enter(); }
void LeaveApiLock() { gApiLock.Leave(); }

}  // namespace zx
