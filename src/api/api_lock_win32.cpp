/*
 * Defines the API lock and ties its lifetime to one static object's constructor and destructor.
 */
#include "api_lock_win32.h"

namespace zx {

CRITICAL_SECTION gApiLock;

namespace {

struct ApiLockLifetime {
  ApiLockLifetime() { InitializeCriticalSection(&gApiLock); }
  ~ApiLockLifetime() { DeleteCriticalSection(&gApiLock); }
};

const ApiLockLifetime gApiLockLifetime;

}  // namespace
}  // namespace zx
