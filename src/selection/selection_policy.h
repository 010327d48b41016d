// Which kernel copy to bind: the decision itself is portable, so tools can explain it exactly.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "file_pins.h"
#include "kernel_settings.h"
#include "package_verification.h"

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
  Held,                // another program holds a file of the package: installed kernel, nothing written
};

struct SelectionDecision {
  SelectionRow row = SelectionRow::VersionMismatch;
  bool verificationCalled = false;
  bool reject = false;
  bool useUpdated = false;         // bind the updated kernel of settings.version
  bool switchStrategyOff = false;  // write strategy=0
};

// What the verification found. Held: a file, the manifest or a folder on their paths was held by
// another program (a sharing or lock violation), so nothing is known about the package this time.
enum class PackageOutcome { Passed, Failed, Held };

// Verification callback: package version (unsigned), reject. Called at most once.
using PackageVerifier = std::function<PackageOutcome(std::uint32_t version, bool reject)>;

// Held when the package failed only because another program held one of its files or folders.
PackageOutcome PackageOutcomeOf(const PackageVerdict& verdict);

SelectionSettings ReadSelectionSettings(const KernelSettings& settings);
SelectionDecision DecideKernel(const SelectionSettings& settings, std::uint32_t installedVersionWord,
                               const PackageVerifier& verify);

// The kernel one binding loads, as the policy chose it.
struct KernelChoice {
  std::string path;          // the file to load, never empty
  bool updated = false;      // path is the updated kernel of a package that passed verification
  FilePins pins;             // that package's files, held until the kernel has been loaded
  KernelSettings settings;   // the store's kernel.ini as the policy left it; empty without a store
};

// Windows: the policy on the loaded settings of the store directory store. Gives the updated
// kernel path with its package still pinned in pins, or "" for the installed kernel with nothing
// pinned.
std::string SelectKernelPath(KernelSettings& settings, const std::string& store, FilePins& pins);
// Windows: the kernel to load, its path never empty. The store directory is computed once, here:
// without a store (no app-data folder, or one too long) it is the installed kernel at once, and no
// settings or packages are read or written.
KernelChoice ResolveKernelPath();
// Windows: the chosen updated kernel did not load. Switches the strategy off, as a failing package
// does, so that the updater sees the refusal, and gives the installed kernel's path.
std::string RefuseUpdatedKernel(KernelChoice& choice);

}  // namespace zx
