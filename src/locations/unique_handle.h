// One move-only owner for every kind of handle the code opens: it closes what it holds exactly
// once, however a function is left, and can be moved but never copied, so no handle is closed
// twice. Traits says what a handle is and how it goes:
//   using Handle = ...;                  the handle's type
//   static Handle None() noexcept;       the value that owns nothing (null, or INVALID_HANDLE_VALUE)
//   void Close(Handle) const noexcept;   closes a handle other than None()
// A Traits object may carry what closing needs (such as a library loaded for the caller); one
// without members costs nothing. Closing keeps the thread's last error (GetLastError, errno) as it
// was, so that a function may reset an owner between the failing call and reading why it failed.
// The owners live in the bottom layer: the package and selection code and the tool use the same.
#pragma once
#include <utility>

namespace zx {

template <typename Traits>
class UniqueHandle {
 public:
  using Handle = typename Traits::Handle;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(Handle handle, Traits traits = {}) noexcept : handle_(handle), traits_(traits) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()), traits_(other.traits_) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
      traits_ = other.traits_;
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  Handle get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != Traits::None(); }
  // Gives the handle up without closing it: the caller, or whatever it hands it to, now owns it.
  Handle release() noexcept { return std::exchange(handle_, Traits::None()); }
  void reset(Handle handle = Traits::None()) noexcept {
    const Handle old = std::exchange(handle_, handle);
    if (old != Traits::None()) traits_.Close(old);
  }
  // For a function that hands its handle back through an out-parameter: closes what is held and
  // gives the place the new handle goes, so that nothing is held outside an owner. Where the call
  // fails, release() gives up whatever it left there without closing it.
  Handle* put() noexcept {
    reset();
    return &handle_;
  }

 private:
  Handle handle_ = Traits::None();
  [[no_unique_address]] Traits traits_;
};

}  // namespace zx
