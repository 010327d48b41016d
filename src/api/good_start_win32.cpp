#include "good_start_win32.h"

#include <optional>
#include <utility>

#include "selection_policy.h"

namespace zx {

constinit std::atomic<bool> gGoodStartPending{false};
constinit std::atomic<std::uint32_t> gKernelCallDepth{0};
constinit std::atomic<DWORD> gKernelCallThread{0};
constinit std::atomic<std::uint32_t> gKernelCallsEntered{0};

namespace {

struct PendingStart {
  KernelSettings settings;
  CountedStart counted;
};
// Written at binding, before the flag is set, and read only by the one caller that clears it.
// Static termination runs after the detach notification, and the FreeLibrary detach has waited for
// the timer's callback by then, so the start outlives every mark.
std::optional<PendingStart> gPending;
// Made at binding, closed at the FreeLibrary detach once no callback can run.
PTP_TIMER gTimer = nullptr;

// One callback at a time looks at the calls: a periodic timer may run the next while one still
// waits for the settings file.
std::atomic<bool> gCheckBusy{false};
bool gMarkTaken = false;            // the first check after the delay has been made
std::uint32_t gEnteredAtMark = 0;   // gKernelCallsEntered at that check

// True while a call into the kernel that was running at the mark is still running. The count is
// read before the depth, so a call found inside that began after the count was read began after
// the mark, and a later check lets it be.
bool CallSpansTheMark() {
  const std::uint32_t entered = gKernelCallsEntered.load(std::memory_order_acquire);
  const bool inside = gKernelCallDepth.load(std::memory_order_acquire) != 0;
  if (!gMarkTaken) {
    gMarkTaken = true;
    gEnteredAtMark = entered;
    return inside;
  }
  // The lock admits the next call only once the one inside has returned.
  return inside && entered == gEnteredAtMark;
}

void CALLBACK OnGoodStartTimer(PTP_CALLBACK_INSTANCE, void*, PTP_TIMER timer) {
  if (gCheckBusy.exchange(true, std::memory_order_acquire)) return;
  if (gGoodStartPending.load(std::memory_order_acquire) && !CallSpansTheMark()) MarkGoodStart();
  if (!gGoodStartPending.load(std::memory_order_acquire)) SetThreadpoolTimer(timer, nullptr, 0, 0);
  gCheckBusy.store(false, std::memory_order_release);
}

// A due time of SetThreadpoolTimer ms from now: negative, in units of 100 ns.
FILETIME RelativeDueTime(std::uint32_t ms) {
  ULARGE_INTEGER due;
  due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(ms) * 10000);
  return {due.LowPart, due.HighPart};
}

bool InsideKernelCallOnThisThread() {
  return gKernelCallDepth.load(std::memory_order_acquire) != 0 &&
         gKernelCallThread.load(std::memory_order_relaxed) == GetCurrentThreadId();
}

}  // namespace

void ArmGoodStart(KernelSettings&& judged, CountedStart&& counted) {
  gPending.emplace(PendingStart{std::move(judged), std::move(counted)});
  gGoodStartPending.store(true, std::memory_order_release);
  // Without a timer the start is good only at ZDP2P_Uninit or a detach: never a lost crash.
  gTimer = CreateThreadpoolTimer(OnGoodStartTimer, nullptr, nullptr);
  if (gTimer == nullptr) return;
  FILETIME due = RelativeDueTime(kGoodStartDelayMs);
  SetThreadpoolTimer(gTimer, &due, kGoodStartRecheckMs, 0);
}

void MarkGoodStart() noexcept {
  if (!gGoodStartPending.exchange(false, std::memory_order_acq_rel)) return;
  // A start whose mark cannot be written stays counted: one false failure, never a lost crash. Its
  // object then stays too, so that other starts see it running until its process ends.
  try {
    if (MarkStartGood(gPending->settings, gPending->counted.number)) gPending.reset();
  } catch (...) {
  }
}

void EndStartAtDetach(bool processExit) noexcept {
  if (!processExit && gTimer != nullptr) {
    // No callback is queued after the cancel (the callback itself only ever cancels), and the wait
    // drops a queued one and returns once a running one has returned.
    SetThreadpoolTimer(gTimer, nullptr, 0, 0);
    WaitForThreadpoolTimerCallbacks(gTimer, TRUE);
    CloseThreadpoolTimer(gTimer);
    gTimer = nullptr;
  }
  // An exit from inside the kernel (ExitProcess, abort, a failed assert) is the kernel failing.
  if (!InsideKernelCallOnThisThread()) MarkGoodStart();
  // Unloaded, the start has ended however it went; at process exit Windows closes the object.
  if (!processExit) gPending.reset();
}

}  // namespace zx
