// Loads zandorEx.dll from beside the test, as a host does, and reaches the kernel it bound.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "fake_kernel.h"
#include "host_process.h"
#include "win32_handles.h"
#include "zandorEx.h"

extern "C" void zx_call_words(const void* fn, const std::uint32_t* args, std::uint32_t count, std::uint32_t* out);

namespace zx::test {

struct WordCall {
  std::uint32_t eax, edx, removed;
};

// Calls fn with count words and reports its result registers and the argument bytes it removed.
inline WordCall CallWords(const void* fn, const std::uint32_t* args, std::uint32_t count) {
  std::uint32_t out[3] = {};
  zx_call_words(fn, args, count, out);
  return {out[0], out[1], out[2]};
}


class ApiHost {
 public:
  bool Load() {
    api_.reset(LoadLibraryA((ExeFolder() + "zandorEx.dll").c_str()));
    kernel_ = GetModuleHandleA("zandor.dll");
    return static_cast<bool>(api_);
  }
  void Unload() {
    api_.reset();
    kernel_ = nullptr;
  }
  HMODULE api() const { return api_.get(); }
  HMODULE kernel() const { return kernel_; }

  const void* Export(const char* name) const { return reinterpret_cast<const void*>(GetProcAddress(api_.get(), name)); }
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(api_.get(), name)));
  }
  template <typename Fn>
  Fn Fake(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(kernel_, name)));
  }

  void ResetKernel() const { Fake<fake::ResetFn>("FakeKernel_Reset")(); }
  fake::Call LastCall() const {
    fake::Call call{};
    if (Fake<fake::LastCallFn>("FakeKernel_LastCall")(&call) == 0) call.name[0] = '\0';
    return call;
  }
  std::int32_t Count(const char* entry) const { return Fake<fake::CallCountFn>("FakeKernel_CallCount")(entry); }
  void SetResult(const char* entry, std::int32_t value) const {
    Fake<fake::SetResultFn>("FakeKernel_SetResult")(entry, value);
  }

 private:
  UniqueModule api_;
  HMODULE kernel_ = nullptr;
};

// Typed access to an export through the header's own prototype.
#define ZX_EXPORT(host, name) (host).Get<decltype(&name)>(#name)

}  // namespace zx::test
