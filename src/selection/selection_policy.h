// Which kernel copy to bind: the decision itself is portable, so tools can explain it exactly.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_pins.h"
#include "kernel_settings.h"
#include "package_verification.h"
#ifdef _WIN32
#include "win32_handles.h"
#endif

namespace zx {

inline constexpr char kKernelSection[] = "kernel";
inline constexpr char kStrategyKey[] = "strategy";
inline constexpr char kVersionKey[] = "version";
inline constexpr char kFlagKey[] = "flag";
inline constexpr char kOriginVersionKey[] = "origin_version";
// The crash guard: 0 or absent (or negative) leaves it off; N > 0 lets an update crash N starts.
inline constexpr char kMaxFailedStartsKey[] = "max_failed_starts";
// Kept by the library: starts of the update that began and have not (yet) been seen to go well.
inline constexpr char kFailedStartsKey[] = "failed_starts";
// Kept by the library: every start it has counted, ever. A start's own number among them tells
// its good start which counts were made after its own, and names the object that shows the start
// still running.
inline constexpr char kCountedStartsKey[] = "counted_starts";

struct SelectionSettings {
  std::int32_t strategy = 0;
  std::int32_t version = 0;
  std::int32_t flag = 0;
  std::int32_t originVersion = 0;
  std::int32_t maxFailedStarts = 0;
  std::int32_t failedStarts = 0;
  std::int32_t countedStarts = 0;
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
  GuardTripped,        // as Updated, but failed_starts reached max_failed_starts: strategy switched off
};

struct SelectionDecision {
  SelectionRow row = SelectionRow::VersionMismatch;
  bool verificationCalled = false;
  bool reject = false;
  bool useUpdated = false;         // bind the updated kernel of settings.version
  bool switchStrategyOff = false;  // write strategy=0
  bool countStart = false;         // the crash guard is on: write failed_starts + 1 before loading
};

// What the verification found. Held: a file, the manifest or a folder on their paths was held by
// another program (a sharing or lock violation), so nothing is known about the package this time.
enum class PackageOutcome { Passed, Failed, Held };
// True when max_failed_starts turns the crash guard on.
bool CrashGuardOn(const SelectionSettings& settings);
// True when the guard is on and failed_starts has reached max_failed_starts: from then on no start
// binds the update, and the one that finds it so writes strategy=0.
bool CrashGuardTripped(const SelectionSettings& settings);
// failed_starts as the guard counts on from it: a negative one, hand-written, counts as 0.
std::int32_t NextFailedStarts(const SelectionSettings& settings);

// What a counted start writes, from the settings the file holds as it writes (not those it judged):
// one more failed start, and its own number, the one after counted_starts.
struct StartCount {
  std::int32_t failedStarts = 0;
  std::int32_t number = 0;  // 1 and up
};
StartCount CountStart(const SelectionSettings& now);
// failed_starts once the start counted as number has gone well, from the settings the file holds
// then: the counts made before its own are cleared, those made after it (a player that started
// beside it and crashed) stay. Never below 0, never above what the file holds.
std::int32_t FailedStartsAfterGoodStart(const SelectionSettings& now, std::int32_t number);

// Verification callback: package version (unsigned), reject. Called at most once.
using PackageVerifier = std::function<PackageOutcome(std::uint32_t version, bool reject)>;

// Held when the package failed only because another program held one of its files or folders.
PackageOutcome PackageOutcomeOf(const PackageVerdict& verdict);

SelectionSettings ReadSelectionSettings(const KernelSettings& settings);
// runningStarts: of the failed_starts counted, how many belong to players still running, which
// have not failed (yet); a start about to trip the guard discounts them.
SelectionDecision DecideKernel(const SelectionSettings& settings, std::uint32_t installedVersionWord,
                               const PackageVerifier& verify, std::int32_t runningStarts = 0);

#ifdef _WIN32
// A start the crash guard counted: its number among every count made, and the object that shows
// other starts it is still running (running_starts_win32.h), held until it has gone well.
struct CountedStart {
  std::int32_t number = 0;  // 0: not counted
  UniqueKernelObject running;
  bool counted() const { return number != 0; }
};
#endif

// A listed library of an updated kernel: its full path in the package, and its name there, which is
// the module name the loader finds it by (only the package's top level is ever reached).
struct PackageLibrary {
  std::string path;
  std::string name;
};

// The kernel one binding loads, as the policy chose it.
struct KernelChoice {
  std::string path;          // the file to load; empty only when the host's own path cannot be had whole
  bool updated = false;      // path is the updated kernel of a package that passed verification
#ifdef _WIN32
  CountedStart counted;      // the crash guard counted this start, which its good start clears
#endif
  FilePins pins;             // that package's files, held until the kernel has been loaded
  // For an updated kernel: the full paths of the listed libraries it reaches, to load before it,
  // leaves first, each by its path while it is still pinned.
  std::vector<PackageLibrary> libraries;
  KernelSettings settings;   // the store's kernel.ini as the policy left it; empty without a store
};

// Windows: the policy on the loaded settings of the store directory store. Gives the updated
// kernel path with its package still pinned in pins and the listed libraries to load before it in
// libraries, or "" for the installed kernel with nothing pinned. A start about to trip the guard
// first discounts the counted starts still running. With the crash guard on, the count
// (failed_starts + 1 and the start's number, on the counts the file holds then) is written before
// the updated path is given (counted); a start that cannot write it, or that finds other settings
// than it judged, gets the installed kernel, since an update the guard
// cannot count could crash every start.
#ifdef _WIN32
std::string SelectKernelPath(KernelSettings& settings, const std::string& store, FilePins& pins,
                             CountedStart& counted, std::vector<PackageLibrary>& libraries);
#endif
// Windows: the kernel to load. The store directory is computed once, here: without a store (no
// app-data folder, one too long, or a host whose own kernel path the loader cannot take) it is the
// installed kernel at once, and no settings or packages are read or written. The path is empty,
// and nothing is to be loaded, when the host executable's path cannot be had whole.
KernelChoice ResolveKernelPath();
// Windows: the chosen updated kernel did not load. Switches the strategy off, as a failing package
// does, so that the updater sees the refusal, and gives the installed kernel's path.
std::string RefuseUpdatedKernel(KernelChoice& choice);
// Windows: the start of a counted update, number, went well: the counts made before its own are
// cleared (FailedStartsAfterGoodStart), written only over the settings that start judged. False
// when it could not be written.
bool MarkStartGood(KernelSettings& judged, std::int32_t number);

}  // namespace zx
