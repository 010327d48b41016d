#include "selection_policy.h"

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
  } else {
    d.row = SelectionRow::Updated;
    d.useUpdated = true;
  }
  return d;
}

}  // namespace zx
