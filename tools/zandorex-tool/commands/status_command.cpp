// status: what the kernel store holds, as the library would judge it: the four settings, every
// package folder with its verification, and the leftovers of interrupted work.
#include <algorithm>

#include "command_line.h"
#include "invocation.h"
#include "kernel_locations.h"
#include "package_verdict_text.h"
#include "package_verification.h"
#include "report_json.h"
#include "report_text.h"
#include "signature_report.h"
#include "store_files.h"
#include "store_names.h"
#include "store_settings.h"
#include "exit_status.h"

namespace zx::tool {
namespace {

struct PackageStatus {
  std::uint32_t version = 0;
  std::string folder;
  bool passed = false;
  std::string result;
  const char* reason = nullptr;     // VerdictReason, for one that fails
  std::string remedy;
  const char* signature = nullptr;  // valid, invalid or missing when a public key is known
};

constexpr char kLeftoverRemedy[] = "prune removes it";

int Status(const Invocation& run, std::ostream& out, std::ostream& err) {
  const CommandLine& line = run.line;
  const std::string& store = run.store;
  std::string error;
  std::array<std::uint8_t, 16> key{};
  KeyOption(line, key, error);
  std::optional<PackageSigning> signing;
  std::string keySource;
  if (!PublicKeyOption(line, signing, keySource, error)) return UsageError(err, "status", error);

  if (const std::string problem = StoreProblem(store); !problem.empty()) {
    err << "zandorex-tool status: " << problem << "\n";
    return kExitFailed;
  }
  std::vector<PackageStatus> packages;
  std::vector<StoreEntry> leftovers;
  // Every package is judged as the library would judge it now, holding its files while it checks.
  const auto lookAtPackages = [&] {
    packages.clear();
    leftovers.clear();
    for (const StoreEntry& entry : ListFolder(store)) {
      const StoreEntryClass c = ClassifyStoreEntry(entry.name);
      if (c.kind == StoreEntryKind::Leftover) leftovers.push_back(entry);
      if (c.kind != StoreEntryKind::Package || !entry.folder) continue;
      PackageStatus p;
      p.version = c.version;
      p.folder = StorePackageFolder(store, c.version);
      const PackageVerdict verdict =
          CheckPackageAsTheLibrary(p.folder, c.version, false, key, signing ? &*signing : nullptr);
      if (signing) p.signature = SignatureStateText(CheckFolderSignature(*signing, p.folder, c.version));
      p.passed = verdict.passed();
      p.result = DescribeVerdict(verdict, p.folder + kManifestFileName);
      if (!p.passed) p.reason = VerdictReason(verdict);
      p.remedy = VerdictRemedy(verdict);
      packages.push_back(std::move(p));
    }
  };
  // The packages are looked at between two reads of the settings, and looked at again while the
  // settings changed meanwhile, so that an install in progress is never shown half done (its
  // package judged under the settings it was replacing). No lock: status waits for no install.
  StoreSettings settings = ReadStoreSettings(store);
  for (int look = 1;; ++look) {
    lookAtPackages();
    StoreSettings again = ReadStoreSettings(store);
    if (SameSettings(settings, again) || look == kMostSettingsLooks) break;
    settings = std::move(again);
  }
  const SelectionSettings& s = settings.values;
  const bool present = settings.file != FileRead::Absent;
  const bool readable = settings.file != FileRead::Unreadable;
  // An unread file names no version for sure: no package is shown as the configured one.
  auto isConfigured = [&](std::uint32_t version) { return readable && version == static_cast<std::uint32_t>(s.version); };
  for (PackageStatus& p : packages) {
    if (p.passed && !isConfigured(p.version)) p.remedy = "none; prune removes it once no host uses it";
  }
  std::sort(packages.begin(), packages.end(), [](const auto& a, const auto& b) { return a.version < b.version; });
  std::sort(leftovers.begin(), leftovers.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  const std::string settingsPath = store + kSettingsFileName;

  if (line.has("--json")) {
    const int status = readable ? kExitOk : kExitFailed;
    JsonWriter json;
    json.OpenObject();
    ReportHeader(json, "status", status);
    if (!readable) json.String("error", settings.problem);
    json.String("store", store).Bool("storePresent", PathExists(store));
    json.OpenObject("settings").String("file", settingsPath).Bool("present", present).Bool("readable", readable);
    if (readable) {
      json.Number("strategy", s.strategy).Number("version", static_cast<std::uint32_t>(s.version))
          .Number("flag", s.flag).Number("origin_version", s.originVersion)
          .Number("max_failed_starts", s.maxFailedStarts).Number("failed_starts", s.failedStarts)
          .String("crash_guard", GuardStateName(GuardState(s)));
    } else {
      json.String("remedy", kUnreadableSettingsRemedy);
    }
    json.Close();
    if (signing) json.String("publicKey", keySource);
    json.OpenArray("packages");
    for (const PackageStatus& p : packages) {
      json.OpenObject().Number("version", p.version).String("folder", p.folder)
          .Bool("configured", isConfigured(p.version)).Bool("passed", p.passed).String("result", p.result);
      if (p.signature) json.String("signature", p.signature);
      if (p.reason) json.String("reason", p.reason);
      json.String("remedy", p.remedy);
      json.Close();
    }
    json.Close().OpenArray("leftovers");
    for (const StoreEntry& l : leftovers) {
      json.OpenObject().String("name", l.name).Bool("folder", l.folder).String("remedy", kLeftoverRemedy).Close();
    }
    out << json.Close().Close().text << "\n";
    if (!readable) err << "zandorex-tool status: " << settings.problem << "\n";
    return status;
  }

  out << "store: " << store << (PathExists(store) ? "" : " (missing)") << "\n"
      << "settings: " << settingsPath << (present ? "" : " (missing)") << (readable ? "" : " (cannot be read)")
      << "\n";
  if (readable) out << "  " << SettingsLine(s) << "\n  " << GuardLine(s) << "\n";
  if (!readable) out << "  remedy: " << kUnreadableSettingsRemedy << "\n";
  if (signing) out << "public key: " << keySource << "\n";
  if (packages.empty()) out << "packages: none\n";
  for (const PackageStatus& p : packages) {
    out << "package " << p.version << (isConfigured(p.version) ? " (configured)" : "") << ": " << p.result;
    if (p.signature) out << " (signature " << p.signature << ")";
    out << "\n";
    // The text names a remedy where there is something to do; JSON carries one on every row.
    if (!p.passed) out << "  remedy: " << p.remedy << "\n";
  }
  for (const StoreEntry& l : leftovers) {
    out << "leftover " << Shown(l.name) << (l.folder ? " (folder)" : " (file)") << ": " << kLeftoverRemedy << "\n";
  }
  if (!readable) {
    err << "zandorex-tool status: " << settings.problem << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

constexpr OptionRow kOptions[] = {
    kKeyOption,
    {"--public-key", "PUB.pem",
     "also check each package's fileinfo.sig under this key, as a library built\n"
     "with it does (default: this build's package key, if it has one)"},
};

}  // namespace

extern const CommandRow kStatusCommand{
    "status", Status, kNeedsStore, JsonReport::Own, "", "takes no positional arguments", nullptr, kOptions,
    "settings, packages and leftovers of the store",
    "Shows the four settings of kernel.ini and its crash guard (off, on or tripped, with\n"
    "max_failed_starts and failed_starts), each package folder of the kernel store with its\n"
    "verification (passes, or the first failure, as verify reports it), and any leftover\n"
    ".incoming-* and .old-* entries of interrupted installs and removals. Writes nothing.\n",
    "Exit status: 0 shown, 1 the store is not a folder or kernel.ini cannot be read, 2 bad usage.\n"};

}  // namespace zx::tool
