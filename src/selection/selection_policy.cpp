#include "selection_policy.h"

#include <algorithm>
#include <cstdint>

namespace zx {

PackageOutcome PackageOutcomeOf(const PackageVerdict& verdict) {
  if (verdict.passed()) return PackageOutcome::Passed;
  return verdict.held ? PackageOutcome::Held : PackageOutcome::Failed;
}

SelectionSettings ReadSelectionSettings(const KernelSettings& settings) {
  SelectionSettings s;
  s.strategy = settings.GetInt(kKernelSection, kStrategyKey);
  s.version = settings.GetInt(kKernelSection, kVersionKey);
  s.flag = settings.GetInt(kKernelSection, kFlagKey);
  s.originVersion = settings.GetInt(kKernelSection, kOriginVersionKey);
  s.maxFailedStarts = settings.GetInt(kKernelSection, kMaxFailedStartsKey);
  s.failedStarts = settings.GetInt(kKernelSection, kFailedStartsKey);
  s.countedStarts = settings.GetInt(kKernelSection, kCountedStartsKey);
  return s;
}

SelectionDecision DecideKernel(const SelectionSettings& settings, std::uint32_t installedVersionWord,
                               const PackageVerifier& verify, std::int32_t runningStarts) {
  SelectionDecision d;
  // The cheap comparison first: a package is only worth digesting for the installed kernel it was
  // made to replace. Compared as 32 bits, so a negative origin_version never matches.
  if (installedVersionWord != static_cast<std::uint32_t>(settings.originVersion)) {
    d.row = SelectionRow::VersionMismatch;
    d.switchStrategyOff = true;
    return d;
  }
  d.verificationCalled = true;
  d.reject = settings.flag == 1;
  const PackageOutcome outcome = verify(static_cast<std::uint32_t>(settings.version), d.reject);
  // A backup or scanning program holding a file for a moment says nothing about the package: this
  // start keeps the installed kernel and the next one checks again.
  if (outcome == PackageOutcome::Held) {
    d.row = SelectionRow::Held;
    return d;
  }
  if (outcome == PackageOutcome::Failed) {
    d.row = d.reject ? SelectionRow::Rejected : SelectionRow::VerificationFailed;
    d.switchStrategyOff = true;
    return d;
  }
  if (settings.flag != 0) {
    d.row = SelectionRow::FlagOther;
  } else if (settings.strategy == 0) {
    d.row = SelectionRow::StrategyOff;
  } else if (CrashGuardTripped(settings) &&
             std::int64_t{settings.failedStarts} - std::max(runningStarts, 0) >= settings.maxFailedStarts) {
    // The update began this many starts in a row and none was seen to go well: the player gets the
    // installed kernel until an updater installs again. failed_starts stays where it is, so that
    // the updater can tell this switch-off from a failing package. Players still running are not
    // failures: N + 1 of them started together over a working update all bind it.
    d.row = SelectionRow::GuardTripped;
    d.switchStrategyOff = true;
  } else {
    d.row = SelectionRow::Updated;
    d.useUpdated = true;
    d.countStart = CrashGuardOn(settings);
  }
  return d;
}

bool CrashGuardOn(const SelectionSettings& settings) { return settings.maxFailedStarts > 0; }

bool CrashGuardTripped(const SelectionSettings& settings) {
  return CrashGuardOn(settings) && settings.failedStarts >= settings.maxFailedStarts;
}

std::int32_t NextFailedStarts(const SelectionSettings& settings) {
  // Saturated: a start beside running players may count past the trip point.
  const std::int32_t counted = std::max<std::int32_t>(settings.failedStarts, 0);
  return counted == INT32_MAX ? counted : counted + 1;
}

StartCount CountStart(const SelectionSettings& now) {
  // After the largest number, numbering starts again at 1: a good start then finds its number above
  // the file's and clears every count, as one did before starts were numbered.
  const std::int32_t last = std::max<std::int32_t>(now.countedStarts, 0);
  return {NextFailedStarts(now), last == INT32_MAX ? 1 : last + 1};
}

std::int32_t FailedStartsAfterGoodStart(const SelectionSettings& now, std::int32_t number) {
  // Numbers below this start's own belong to counts made before it. A file whose numbers went back
  // (rewritten by hand, or numbering started again) says nothing of later counts: all are cleared.
  const std::int64_t after = std::max<std::int64_t>(std::int64_t{now.countedStarts} - number, 0);
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int32_t>(now.failedStarts, 0), after));
}

}  // namespace zx
