// The crash guard's good start: a start of a counted update is good at the first of ZDP2P_Uninit
// returning, a normal detach (ExitProcess or FreeLibrary), and an export called once the kernel has
// been bound for kGoodStartCallDelayMs. Each sets failed_starts back to 0, once per start; a start
// that ends otherwise (a crash, TerminateProcess) stays counted.
#pragma once
#include <atomic>
#include <cstdint>

#include "kernel_settings.h"

namespace zx {

// How long after binding an export call marks the start good: a kernel that crashes the host does
// so at its load, in ZDP2P_Init or soon after. Its own object in a library, so that the tests'
// copy of the DLL can link a shorter one.
extern const std::uint32_t kGoodStartCallDelayMs;

// Set while a counted start waits for its good-start event; the exports test it and nothing else.
extern constinit std::atomic<bool> gGoodStartPending;

// Under the API lock, at binding: the counted start's settings as it left them, and the clock.
void ArmGoodStart(KernelSettings&& judged);
// Writes failed_starts=0 if a start is pending, at most once; from any thread, takes no lock and
// throws nothing.
void MarkGoodStart() noexcept;
// The slow side of the exports' check: marks the start good once the delay has passed.
void NoteCallWhileStartPending() noexcept;

// The exports' check: one load of a flag while no start is pending.
inline void NoteExportCall() {
  if (gGoodStartPending.load(std::memory_order_relaxed)) [[unlikely]] {
    NoteCallWhileStartPending();
  }
}

}  // namespace zx
