// The stack protector's canary and its failure routine, defined here so that the toolchain's own
// are not linked: those seed the canary through CryptGenRandom, which makes every host load
// advapi32.dll for this module alone, at a cost of milliseconds in each process start. The seed
// below mixes the same sources a compiler's own security cookie takes (times, counters, ids and a
// stack address, which ASLR varies), computed once before any protected function has run.
#include <windows.h>

#include <cstdint>

namespace {

// What a protected function finds when its canary was overwritten: the process ends at once,
// reporting nothing, before the corrupted frame can return anywhere.
constexpr UINT kStackBufferOverrun = 0xC0000409;

}  // namespace

extern "C" {

// Read by the prologue and epilogue of every protected function. The initial value only matters
// until the seeding below, which runs before any of them.
std::uintptr_t __stack_chk_guard = 0x2B992DDFu;

[[noreturn]] void __stack_chk_fail() {
  TerminateProcess(GetCurrentProcess(), kStackBufferOverrun);
  __builtin_trap();
}

}  // extern "C"

namespace {

// The first constructor of the module: the C runtime's start-up, which runs it, is not protected,
// so no frame whose canary would go stale is live while the value changes. The function itself
// takes a local's address and so must not be protected either.
__attribute__((constructor(101), no_stack_protector)) void SeedStackGuard() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  std::uintptr_t seed = now.dwLowDateTime ^ now.dwHighDateTime;
  seed ^= GetCurrentProcessId() ^ (std::uintptr_t{GetCurrentThreadId()} << 16) ^ GetTickCount();
  seed ^= counter.LowPart ^ std::uintptr_t(counter.HighPart) << 8;
  seed ^= reinterpret_cast<std::uintptr_t>(&seed);
  __stack_chk_guard = seed;
}

}  // namespace
