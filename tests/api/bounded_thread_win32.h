// A thread of the test's own whose end the test awaits for a bounded time, so a call that hangs on
// the lock fails the run instead of stalling it.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "win32_handles.h"

namespace zx::test {

inline constexpr DWORD kHangLimitMs = 30000;  // far beyond any call here; only a held lock reaches it

class BoundedThread {
 public:
  explicit BoundedThread(std::function<void()> body) : body_(std::move(body)) {
    handle_.reset(CreateThread(nullptr, 0, &Run, this, 0, nullptr));
    if (!handle_) Abandon("CreateThread failed");
  }
  // The body may still be running only if a call hangs: end the process rather than free it.
  ~BoundedThread() {
    if (!EndsWithin(kHangLimitMs)) Abandon("a test thread did not end: a call is waiting for good");
  }
  BoundedThread(const BoundedThread&) = delete;
  BoundedThread& operator=(const BoundedThread&) = delete;

  bool EndsWithin(DWORD ms) const { return WaitForSingleObject(handle_.get(), ms) == WAIT_OBJECT_0; }
  HANDLE handle() const { return handle_.get(); }

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<BoundedThread*>(self)->body_();
    return 0;
  }
  [[noreturn]] static void Abandon(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::fflush(stderr);
    std::_Exit(3);
  }

  std::function<void()> body_;
  UniqueObject handle_;
};

}  // namespace zx::test
