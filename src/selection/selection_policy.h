// Which kernel copy to bind: the decision itself is portable, so tools can explain it exactly.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "kernel_settings.h"

namespace zx {

inline constexpr char kKernelSection[] = "kernel";
inline constexpr char kStrategyKey[] = "strategy";
inline constexpr char kVersionKey[] = "version";
inline constexpr char kFlagKey[] = "flag";
inline constexpr char kOriginVersionKey[] = "origin_version";

struct SelectionSettings {
  std::int32_t strategy = 0;
  std::int32_t version = 0;
  std::int32_t flag = 0;
  std::int32_t originVersion = 0;
};

// The rows of the decision, in the order the tests run.
enum class SelectionRow {
  VersionMismatch,     // installed version word differs from origin_version: strategy switched off
  Rejected,            // flag 1: verification called with reject, fails: strategy switched off
  VerificationFailed,  // flag not 1, package fails: strategy switched off
  StrategyOff,         // package passes, strategy 0: installed kernel, nothing written
  Updated,             // package passes, strategy not 0, flag 0: the updated kernel
  FlagOther,           // package passes, flag neither 0 nor 1: installed kernel, nothing written
};

struct SelectionDecision {
  SelectionRow row = SelectionRow::VersionMismatch;
  bool verificationCalled = false;
  bool reject = false;
  bool useUpdated = false;         // bind the updated kernel of settings.version
  bool switchStrategyOff = false;  // write strategy=0
};

// Verification callback: package version (unsigned), reject. Called at most once.
using PackageVerifier = std::function<bool(std::uint32_t version, bool reject)>;

SelectionSettings ReadSelectionSettings(const KernelSettings& settings);
SelectionDecision DecideKernel(const SelectionSettings& settings, std::uint32_t installedVersionWord,
                               const PackageVerifier& verify);

// Windows: the policy on loaded settings; the updated kernel path, or "" for the installed kernel.
std::string SelectKernelPath(KernelSettings& settings);
// Windows: the kernel file to load, never empty. Without a kernel store (no app-data folder, or
// one too long) it is the installed kernel at once: no settings are read or written.
std::string ResolveKernelPath();

}  // namespace zx
