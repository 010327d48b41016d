#include "selection_policy.h"

#include <algorithm>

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
  return s;
}

SelectionDecision DecideKernel(const SelectionSettings& settings, std::uint32_t installedVersionWord,
                               const PackageVerifier& verify) {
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
  } else if (CrashGuardOn(settings) && settings.failedStarts >= settings.maxFailedStarts) {
    // The update began this many starts in a row and none was seen to go well: the player gets the
    // installed kernel until an updater installs again. failed_starts stays where it is, so that
    // the updater can tell this switch-off from a failing package.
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

std::int32_t NextFailedStarts(const SelectionSettings& settings) {
  // Below the trip point, so no overflow: failedStarts < maxFailedStarts <= INT32_MAX.
  return std::max<std::int32_t>(settings.failedStarts, 0) + 1;
}

}  // namespace zx
