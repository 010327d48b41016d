#include "good_start_win32.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "selection_policy.h"

namespace zx {

constinit std::atomic<bool> gGoodStartPending{false};

namespace {

// Written at binding, before the flag is set, and read only by the one caller that clears it.
// Static termination runs after the detach notification, so the settings outlive every mark.
std::optional<KernelSettings> gPendingSettings;
ULONGLONG gBoundTick = 0;

}  // namespace

void ArmGoodStart(KernelSettings&& judged) {
  gPendingSettings.emplace(std::move(judged));
  gBoundTick = GetTickCount64();
  gGoodStartPending.store(true, std::memory_order_release);
}

void MarkGoodStart() noexcept {
  if (!gGoodStartPending.exchange(false, std::memory_order_acq_rel)) return;
  // A start whose mark cannot be written stays counted: one false failure, never a lost crash.
  try {
    MarkStartGood(*gPendingSettings);
  } catch (...) {
  }
  gPendingSettings.reset();
}

void NoteCallWhileStartPending() noexcept {
  if (!gGoodStartPending.load(std::memory_order_acquire)) return;
  if (GetTickCount64() - gBoundTick >= kGoodStartCallDelayMs) MarkGoodStart();
}

}  // namespace zx
