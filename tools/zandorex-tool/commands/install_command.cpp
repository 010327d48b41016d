// install: puts a verified copy of a package into the kernel store and points kernel.ini at it, so
// that a host starting at any moment binds the old settings' package or the new one, whole.
#include <optional>
#include <vector>

#include "command_line.h"
#include "file_facts.h"
#include "host_kernel.h"
#include "kernel_locations.h"
#include "package_verdict_text.h"
#include "package_verification.h"
#include "signature_report.h"
#include "store_files.h"
#include "store_names.h"
#include "store_settings.h"
#include "tool.h"

namespace zx::tool {
namespace {

constexpr char kHelp[] =
    "Installs the package folder PKG as version V in the kernel store and sets kernel.ini to use it:\n"
    "PKG is verified, its manifest and listed files are copied to a new folder in the store, flushed\n"
    "and verified there, and the copy is renamed to V. kernel.ini is then replaced in one step with\n"
    "strategy=1, version=V, flag=0 and origin_version=N, keeping every other section and key, and\n"
    "read back. A host that starts meanwhile binds the package of the old settings or of the new\n"
    "ones, whole. A V already installed with the same manifest is kept as it is. Where the crash\n"
    "guard is on, failed_starts=0 is written with them, so the new package starts a new count.\n"
    "Every refusal, kernel.ini's included, comes before anything is copied. install, remove and\n"
    "prune hold the store's .lock file while they run; another one waits up to 10 s for it, then\n"
    "exits 1.\n"
    "\n"
    "  --version V   the package version, unsigned decimal\n"
    "  --host EXE    the host executable: N is the version word of zandor.dll beside it\n"
    "  --origin N    the installed kernel's version word, 0 to 65535\n"
    "  --replace     replace an installed V whose contents differ; refused while a host has it loaded,\n"
    "                and for the version kernel.ini names while strategy is not 0\n"
    "  --crash-guard N  writes max_failed_starts=N and failed_starts=0: after N starts in a row that\n"
    "                crash or hang before they go well, the library binds the installed kernel and\n"
    "                writes strategy=0 (0 to 1000; 0 turns the guard off; without the option\n"
    "                max_failed_starts is kept as it is)\n"
    "  --dry-run     check everything and print what would be placed and the kernel.ini that would\n"
    "                be written; change nothing\n"
    "  --json        print one JSON object instead of text\n"
    "  --store DIR   the kernel store (default on Windows: the user's, as the library finds it)\n"
    "  --key HEX32   manifest key constant (default: this build's key)\n"
    "  --public-key PUB.pem  refuse PKG unless its fileinfo.sig verifies under this key (default:\n"
    "                this build's package key, if it has one); fileinfo.sig is copied with the package\n"
    "\n"
    "Exit status: 0 installed, 1 refused or failed, 2 bad usage.\n";

constexpr std::uint32_t kMaxVersionWord = 0xFFFF;  // the installed kernel's word is 16 bits wide
// More starts than any player makes before its user gives up on it; far from the 32-bit limit.
constexpr std::uint32_t kMaxCrashGuard = 1000;


bool SameBytes(const std::string& a, const std::string& b) {
  std::vector<std::uint8_t> x, y;
  return ReadWholeFile(a, x) && ReadWholeFile(b, y) && x == y;
}

// Copies the manifest and exactly the files it lists from source to the new folder copy.
bool CopyPackage(const std::string& source, const std::string& copy, const PackageManifest& manifest,
                 std::string& error) {
  if (!MakeFolders(copy)) return error = "cannot create " + copy, false;
  if (!CopyToNewFile(source + kManifestFileName, copy + kManifestFileName, error)) return false;
  // A signature travels with its manifest, whether or not this tool checks it.
  if (PathExists(source + kSignatureFileName) &&
      !CopyToNewFile(source + kSignatureFileName, copy + kSignatureFileName, error)) {
    return false;
  }
  for (const ManifestEntry& e : manifest.entries) {
    const std::size_t sep = FindLastSeparator(e.name, ProcessCodePage().isLeadByte);
    if (sep != std::string::npos && !MakeFolders(copy + e.name.substr(0, sep + 1))) {
      return error = "cannot create the folder of " + copy + e.name, false;
    }
    if (!CopyToNewFile(source + e.name, copy + e.name, error)) return false;
  }
  return true;
}

// Why the package of version in store may not be replaced by the one whose manifest is at
// manifest, "" when it may (or when it is the same, or absent). The configured version is never
// replaced while the strategy is on: between moving it aside and renaming the new one in there is
// no folder of that version, and a host starting then would fail the verification and switch the
// strategy off for good.
std::string ReplaceRefusal(const std::string& store, std::uint32_t version, const std::string& manifest, bool replace,
                           const SelectionSettings& current, const std::array<std::uint8_t, 16>& key,
                           const PackageSigning* signing) {
  const std::string target = StorePackageFolder(store, version);
  if (!PathExists(target)) return {};
  const PackageVerdict installed = VerifyPackageFolder(target, version, false, key, nullptr, signing);
  if (installed.passed() && SameBytes(manifest, target + kManifestFileName)) return {};
  const std::string how = installed.passed() ? "holds another package" : DescribeVerdict(installed, target + kManifestFileName);
  if (!replace) return target + " " + how + "; nothing changed (--replace replaces it)";
  if (current.strategy != 0 && static_cast<std::uint32_t>(current.version) == version) {
    return "package " + std::to_string(version) + " is the version kernel.ini names (" + SettingsLine(current) +
           "), and a host starting while it is replaced would find no package " + std::to_string(version) +
           ": install the new contents under a new version number, or remove " + std::to_string(version) +
           " --force first; nothing changed";
  }
  return {};
}

struct Placement {
  bool ok = false;
  std::string message;  // what was done, or why not
};

// Puts the verified copy in place as target: a new folder is renamed, an identical one kept, a
// different one replaced only when asked, when it is not the configured version, and when no host
// holds it.
Placement PlaceCopy(const std::string& store, std::uint32_t version, const std::string& copy, bool replace,
                    const SelectionSettings& current, const std::array<std::uint8_t, 16>& key,
                    const PackageSigning* signing, const std::string& token) {
  const std::string target = StorePackageFolder(store, version);
  std::string error, failed;
  if (!PathExists(target)) {
    if (!Rename(copy, target, error)) return {false, error};
    return {true, "installed package " + std::to_string(version) + " in " + target};
  }
  if (const std::string refusal =
          ReplaceRefusal(store, version, copy + kManifestFileName, replace, current, key, signing);
      !refusal.empty()) {
    RemoveTree(copy, failed);
    return {false, refusal};
  }
  const PackageVerdict installed = VerifyPackageFolder(target, version, false, key, nullptr, signing);
  if (installed.passed() && SameBytes(copy + kManifestFileName, target + kManifestFileName)) {
    RemoveTree(copy, failed);
    return {true, "package " + std::to_string(version) + " is already installed in " + target};
  }
  if (const std::string inUse = FileInUse(target); !inUse.empty()) {
    RemoveTree(copy, failed);
    return {false, "cannot replace " + target + ": " + inUse + " is in use (a host has the kernel loaded); nothing changed"};
  }
  if (IsLink(target)) {
    RemoveTree(copy, failed);
    return {false, target + " is a link, not a package folder; remove " + std::to_string(version) + " first; nothing changed"};
  }
  const std::string old = store + OldFolderName(version, token);
  if (!Rename(target, old, error)) {
    RemoveTree(copy, failed);
    return {false, "cannot move " + target + " aside (a host may have the kernel loaded): " + error + "; nothing changed"};
  }
  if (!Rename(copy, target, error)) {
    std::string restoreError;
    Rename(old, target, restoreError);
    RemoveTree(copy, failed);
    return {false, error};
  }
  std::string message = "replaced package " + std::to_string(version) + " in " + target;
  if (!RemoveTree(old, failed)) message += "; the old package stays in " + old + " for prune (" + failed + " is in use)";
  return {true, message};
}

// What install would do once every refusal is settled: reads only. The placement's own refusal
// (a host holding the folder to replace) is foretold too, since it would end the install.
int DryRun(const std::string& store, std::uint32_t version, const std::string& source, const PackageManifest& manifest,
           const SelectionSettings& current, const std::array<std::uint8_t, 16>& key,
           const PackageSigning* signing, const std::string& plannedText, std::ostream& out, std::ostream& err) {
  const std::string target = StorePackageFolder(store, version);
  std::uint64_t bytes = 0;
  for (const ManifestEntry& e : manifest.entries) bytes += e.size;
  const bool signature = PathExists(source + kSignatureFileName);
  out << "dry run: nothing is changed\n";
  if (!PathExists(target)) {
    out << "would place: " << source << " as package " << version << " in " << target << ": " << kManifestFileName
        << (signature ? std::string(", ") + kSignatureFileName : std::string()) << " and " << manifest.entries.size()
        << " listed files, " << bytes << " bytes, copied to " << store << IncomingFolderName(version, "<unique>")
        << ", verified there and renamed\n";
  } else {
    const PackageVerdict installed = VerifyPackageFolder(target, version, false, key, nullptr, signing);
    if (installed.passed() && SameBytes(source + kManifestFileName, target + kManifestFileName)) {
      out << "would keep: package " << version << " is already installed in " << target << "\n";
    } else if (const std::string inUse = FileInUse(target); !inUse.empty()) {
      err << "zandorex-tool install: cannot replace " << target << ": " << inUse
          << " is in use (a host has the kernel loaded); nothing would change\n";
      return kExitFailed;
    } else {
      out << "would replace: " << target << " (--replace) with " << source << ": " << manifest.entries.size()
          << " listed files, " << bytes << " bytes; the old folder is renamed aside and deleted\n";
    }
  }
  out << "would write: " << store << kSettingsFileName << " (now " << SettingsLine(current) << "):\n";
  std::size_t start = 0;
  while (start < plannedText.size()) {
    std::size_t end = plannedText.find('\n', start);
    if (end == std::string::npos) end = plannedText.size();
    std::string text = plannedText.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    out << "  " << text << "\n";
    start = end + 1;
  }
  return kExitOk;
}

}  // namespace

int InstallCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args,
                        {{"--version", "--key", "--host", "--origin", "--store", "--public-key", "--crash-guard"},
                         {"--replace", "--dry-run", "--json"}},
                        line, error)) {
    return UsageError(err, "install", error);
  }
  if (line.has("--help")) return WriteHelp(out, "install", kHelp);
  if (line.positionals.size() != 1) return UsageError(err, "install", "needs exactly one package folder PKG");
  std::uint32_t version = 0;
  std::array<std::uint8_t, 16> key{};
  if (!VersionOption(line, version, error) || !KeyOption(line, key, error)) return UsageError(err, "install", error);
  const std::string* host = line.value("--host");
  const std::string* origin = line.value("--origin");
  if ((host == nullptr) == (origin == nullptr)) return UsageError(err, "install", "give exactly one of --host EXE and --origin N");
  std::uint32_t originWord = 0;
  if (origin != nullptr && (!ParseVersion(*origin, originWord) || originWord > kMaxVersionWord)) {
    return UsageError(err, "install", "--origin needs a version word from 0 to 65535, got \"" + *origin + "\"");
  }
  std::optional<std::uint32_t> crashGuard;
  if (const std::string* n = line.value("--crash-guard")) {
    std::uint32_t parsed = 0;
    if (!ParseVersion(*n, parsed) || parsed > kMaxCrashGuard) {
      return UsageError(err, "install", "--crash-guard needs a number of starts from 0 to " +
                                            std::to_string(kMaxCrashGuard) + ", got \"" + *n + "\"");
    }
    crashGuard = parsed;
  }
  std::string store;
  if (!StoreOption(line, store, error)) return UsageError(err, "install", error);
  std::optional<PackageSigning> signingKey;
  std::string keySource;
  if (!PublicKeyOption(line, signingKey, keySource, error)) return UsageError(err, "install", error);
  const PackageSigning* signing = signingKey ? &*signingKey : nullptr;

  if (host != nullptr) {
    const std::string installed = InstalledKernelOfHost(*host);
    // The library binds nothing from the store for such a host: an install for it could never be used.
    if (const std::string problem = HostPathProblem(installed); !problem.empty()) {
      err << "zandorex-tool install: " << problem << ", so the library binds nothing from the store for this host; "
          << "nothing installed\n";
      return kExitFailed;
    }
    FileVersion word;
    if (!ReadFileVersion(installed, word)) {
      err << "zandorex-tool install: " << installed << ": missing or without a version resource, so it has no "
          << "version word to name as origin_version; nothing installed\n";
      return kExitFailed;
    }
    originWord = word.build;
  }

  const std::string source = FolderWithSeparator(line.positionals[0]);
  const PackageVerdict verdict = VerifyPackageFolder(source, version, false, key, nullptr, signing);
  if (signing) {
    out << "signature: " << SignatureStateText(CheckFolderSignature(*signing, source, version)) << " (" << keySource
        << ")\n";
  }
  if (!verdict.passed()) {
    err << "zandorex-tool install: " << source << " is not a valid package of version " << version << ": "
        << DescribeVerdict(verdict, source + kManifestFileName) << "; nothing installed\n";
    return kExitFailed;
  }
  std::vector<std::string> listed;
  for (const ManifestEntry& e : verdict.manifest.entries) listed.push_back(e.name);
  if (const std::string problem = ListedNamesProblem(listed); !problem.empty()) {
    err << "zandorex-tool install: " << source << ": " << problem << "; nothing installed\n";
    return kExitFailed;
  }
  if (const std::string problem = StoreProblem(store); !problem.empty()) {
    err << "zandorex-tool install: " << problem << "; nothing installed\n";
    return kExitFailed;
  }
  // The settings this install writes, from the settings it found: planned anew each time the
  // store is judged.
  std::vector<SettingValue> values;
  const auto planValues = [&](const SelectionSettings& found) {
    values = {{kStrategyKey, 1},
              {kVersionKey, static_cast<std::int32_t>(version)},
              {kFlagKey, 0},
              {kOriginVersionKey, static_cast<std::int32_t>(originWord)}};
    if (crashGuard) values.push_back({kMaxFailedStartsKey, static_cast<std::int32_t>(*crashGuard)});
    // A new install starts a new count: a count left by the last package (or the trip it caused)
    // would otherwise switch this one off before it has run. A store without the guard keeps its
    // bytes as they were.
    if (crashGuard || CrashGuardOn(found) || found.failedStarts != 0) values.push_back({kFailedStartsKey, 0});
  };
  // Everything that could refuse the install, settled before anything is placed in the store: why
  // it is refused, "" when nothing refuses it.
  StoreSettings before;
  std::string plannedText;
  const auto refusal = [&]() -> std::string {
    before = ReadStoreSettings(store);
    if (before.file == FileRead::Unreadable) return before.problem + "; nothing installed";
    planValues(before.values);
    std::string why;
    if (!PlanStoreSettings(store, values, plannedText, why)) return why + "; nothing installed";
    return ReplaceRefusal(store, version, source + kManifestFileName, line.has("--replace"), before.values, key,
                          signing);
  };
  // A dry run judges exactly as an install does, but creates nothing: no store, no lock file.
  if (line.has("--dry-run")) {
    if (const std::string why = refusal(); !why.empty()) {
      err << "zandorex-tool install: " << why << "\n";
      return kExitFailed;
    }
    return DryRun(store, version, source, verdict.manifest, before.values, key, signing, plannedText, out, err);
  }
  // A store that is not there is created only for an install that nothing refuses.
  if (!FolderExists(store)) {
    if (const std::string why = refusal(); !why.empty()) {
      err << "zandorex-tool install: " << why << "\n";
      return kExitFailed;
    }
    if (!MakeFolders(store)) {
      err << "zandorex-tool install: cannot create the kernel store " << store << "; nothing installed\n";
      return kExitFailed;
    }
  }
  // One store-changing command at a time, from before this install judges the store: what it
  // judged (the settings, the installed packages) stays so until it has written. Judged again
  // under the lock, so that a store another install has just created is judged as it is.
  StoreLock lock;
  if (!LockStore(store, lock, error)) {
    err << "zandorex-tool install: " << error << "\n";
    return kExitFailed;
  }
  if (const std::string why = refusal(); !why.empty()) {
    err << "zandorex-tool install: " << why << "\n";
    return kExitFailed;
  }
  const std::string token = UniqueToken();
  const std::string copy = StoreEntryFolder(store, IncomingFolderName(version, token));
  std::string failed;
  if (!CopyPackage(source, copy, verdict.manifest, error)) {
    RemoveTree(copy, failed);
    err << "zandorex-tool install: " << error << "; nothing installed\n";
    return kExitFailed;
  }
  const PackageVerdict copied = VerifyPackageFolder(copy, version, false, key, nullptr, signing);
  if (!copied.passed()) {
    err << "zandorex-tool install: the copy in " << copy << " "
        << DescribeVerdict(copied, copy + kManifestFileName) << " (did " << source
        << " change while it was copied?); nothing installed\n";
    RemoveTree(copy, failed);
    return kExitFailed;
  }

  // Read again: what the settings name now decides whether a replacement is safe.
  const StoreSettings now = ReadStoreSettings(store);
  if (now.file == FileRead::Unreadable) {
    RemoveTree(copy, failed);
    err << "zandorex-tool install: " << now.problem << "; nothing installed\n";
    return kExitFailed;
  }
  const Placement placed =
      PlaceCopy(store, version, copy, line.has("--replace"), now.values, key, signing, token);
  if (!placed.ok) {
    err << "zandorex-tool install: " << placed.message << "\n";
    return kExitFailed;
  }
  out << placed.message << "\n";

  SelectionSettings readBack;
  if (!WriteStoreSettings(store, values, readBack, error)) {
    err << "zandorex-tool install: " << error << "\n";
    return kExitFailed;
  }
  out << "kernel.ini: " << SettingsLine(readBack) << "\n";
  if (values.size() > 4) out << GuardLine(readBack) << "\n";
  return kExitOk;
}

}  // namespace zx::tool
