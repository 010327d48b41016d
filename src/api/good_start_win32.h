// The crash guard's good start. A start of a counted update is good at the first of:
// - ZDP2P_Uninit returning;
// - kGoodStartDelayMs after binding, once no call into the kernel that began before that mark is
//   still running (one stuck across it is a hang: it is looked at again every
//   kGoodStartRecheckMs), noticed by a thread-pool timer, whatever the host calls or does not;
// - the process exiting, or the host unloading the library, while the thread that does so is not
//   inside a call into the kernel.
// Each clears the counts made before this start's own, once per start, and lets go of the object
// that shows other starts this one is running. A start that ends
// otherwise (a crash, an exit from inside the kernel, TerminateProcess before the mark) stays
// counted.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "kernel_settings.h"
#include "selection_policy.h"

namespace zx {

// How long after binding a start that is not inside a kernel call is good: a kernel that crashes
// the host does so at its load, in ZDP2P_Init or soon after. Its own object in a library, so that
// the tests' copy of the DLL can link a shorter one.
extern const std::uint32_t kGoodStartDelayMs;
// How often a start whose kernel call spans the mark is looked at again.
inline constexpr std::uint32_t kGoodStartRecheckMs = 1000;

// Set while a counted start waits for its good start; the forwarder tests it and nothing else.
extern constinit std::atomic<bool> gGoodStartPending;

// The calls into the kernel while a start is pending, kept by the forwarder under the API lock.
// The lock lets one thread at a time into the kernel, so the depth is that thread's own (above 1
// when a kernel callback calls an export again), and the entered count tells a call stuck across
// the mark from later ones. Written only by the lock's holder, with plain stores; read without the
// lock by the timer and the detach.
extern constinit std::atomic<std::uint32_t> gKernelCallDepth;
extern constinit std::atomic<DWORD> gKernelCallThread;          // set when the depth leaves 0
extern constinit std::atomic<std::uint32_t> gKernelCallsEntered;  // calls that took the depth from 0

// Under the API lock, around a call into the kernel made while a start is pending.
class KernelCallScope {
 public:
  // Each value is loaded where it is stored, so that nothing stays in a register across the calls:
  // the uncounted call beside this one keeps the registers it had.
  KernelCallScope() {
    if (gKernelCallDepth.load(std::memory_order_relaxed) == 0) {
      gKernelCallThread.store(GetCurrentThreadId(), std::memory_order_relaxed);
      gKernelCallsEntered.store(gKernelCallsEntered.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    gKernelCallDepth.store(gKernelCallDepth.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  ~KernelCallScope() {
    gKernelCallDepth.store(gKernelCallDepth.load(std::memory_order_relaxed) - 1, std::memory_order_release);
  }
  KernelCallScope(const KernelCallScope&) = delete;
  KernelCallScope& operator=(const KernelCallScope&) = delete;
};

// Under the API lock, at binding: the counted start and its settings as it left them. Sets the
// flag and creates the timer, due kGoodStartDelayMs from now; the timer creates no thread of the
// library's own and waits for none, so it may be made inside the loader's attach notification.
void ArmGoodStart(KernelSettings&& judged, CountedStart&& counted);
// Clears this start's counts if it is pending, at most once; from any thread, takes no lock but
// the settings file's (with its bounded wait), and throws nothing.
void MarkGoodStart() noexcept;
// The detach notification: processExit when the process is ending, and then the timer, whose
// threads are gone, is left alone; at FreeLibrary the timer is cancelled and its running callback
// waited for (it takes neither the loader lock nor the API lock, and its wait for the settings
// file is bounded). Marks the start good unless this thread is inside a call into the kernel.
void EndStartAtDetach(bool processExit) noexcept;

}  // namespace zx
