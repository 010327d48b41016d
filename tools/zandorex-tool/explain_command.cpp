// explain: a dry run of the kernel selection for a store and an installed kernel, through the same
// decision code the library runs. It writes nothing: the store directory is computed, not created,
// and the strategy switch-off is only reported. A build server names the store (--store) and the
// installed kernel's version word (--origin) of the machine it lays out.
#include <optional>

#include "command_line.h"
#include "file_facts.h"
#include "host_kernel.h"
#include "kernel_locations.h"
#include "package_verdict_text.h"
#include "package_verification.h"
#include "report_json.h"
#include "selection_policy.h"
#include "signature_report.h"
#include "store_settings.h"
#include "tool.h"

namespace zx::tool {
namespace {

// The exit status tells only whether the command line was usable. A missing store or a package
// that fails verification is a result to explain, so both end in 0.
constexpr char kHelp[] =
    "Usage: zandorex-tool explain (--host PATH | --origin N) [--store DIR] [--json] [--key HEX32]\n"
    "                             [--public-key PUB.pem]\n"
    "\n"
    "Shows which kernel the library would bind: the four settings of kernel.ini, the installed\n"
    "kernel's version word, the package verification, the row of the decision that applies, the\n"
    "kernel file, and what the library would write to kernel.ini. Writes nothing.\n"
    "\n"
    "  --host PATH   the host executable; the installed kernel is zandor.dll beside it\n"
    "  --origin N    instead of --host: the installed kernel's version word, 0 to 65535\n"
    "  --store DIR   the kernel store (default on Windows: the user's, as the library finds it)\n"
    "  --json        print one JSON object instead of text\n"
    "  --key HEX32   manifest key constant (default: this build's key)\n"
    "  --public-key PUB.pem  judge fileinfo.sig as a library built with this key does (default:\n"
    "                this build's package key, if it has one)\n"
    "\n"
    "Exit status: 0 explained, 2 bad usage.\n";

constexpr std::uint32_t kMaxVersionWord = 0xFFFF;  // the installed kernel's word is 16 bits wide

// These words are the value of "row" in the JSON report as well as in the text, so changing one
// changes what readers of the report match on. A row without a case here comes out as "unknown".
const char* RowName(SelectionRow row) {
  switch (row) {
    case SelectionRow::VersionMismatch: return "version-mismatch";
    case SelectionRow::Rejected: return "rejected";
    case SelectionRow::VerificationFailed: return "verification-failed";
    case SelectionRow::StrategyOff: return "strategy-off";
    case SelectionRow::Updated: return "updated";
    case SelectionRow::FlagOther: return "flag-other";
  }
  return "unknown";
}

// Only the text form prints the meaning; the JSON report carries the name alone.
const char* RowMeaning(SelectionRow row) {
  switch (row) {
    case SelectionRow::VersionMismatch: return "installed version word differs from origin_version";
    case SelectionRow::Rejected: return "flag 1: the package is rejected";
    case SelectionRow::VerificationFailed: return "the package fails verification";
    case SelectionRow::StrategyOff: return "the package passes, strategy 0";
    case SelectionRow::Updated: return "the package passes, strategy not 0, flag 0";
    case SelectionRow::FlagOther: return "the package passes, flag neither 0 nor 1";
  }
  return "unknown";
}

// Filled in one of two ways: --origin sets only word, while --host sets path and, when the file's
// version can be read, version and the word taken from it. The reports tell the two apart by
// whether path is empty.
struct Installed {
  std::string path;  // empty with --origin
  bool hasVersion = false;
  FileVersion version;
  std::uint32_t word = 0;
};

// Joins the four parts in the usual Windows order, so 3, 0, 412 and 7 become 3.0.412.7. The third
// part is the one that serves as the version word.
std::string FileVersionText(const FileVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
         std::to_string(v.revision);
}

// Leaves fileVersion out when none was read, so a named file with versionWord 0 and no fileVersion
// is one whose version could not be read, not one with build 0.
void InstalledJson(JsonWriter& json, const Installed& installed) {
  json.OpenObject("installed");
  if (installed.path.empty()) {
    json.Null("file");
  } else {
    json.String("file", installed.path);
  }
  if (installed.hasVersion) json.String("fileVersion", FileVersionText(installed.version));
  json.Number("versionWord", installed.word).Close();
}

}  // namespace

int ExplainCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {{"--host", "--origin", "--store", "--key", "--public-key"}, {"--json"}}, line, error)) {
    return UsageError(err, "explain", error);
  }
  // The comma operator writes the help and then yields the exit status. Help is answered before
  // the checks below, so it needs neither --host nor --origin.
  if (line.has("--help")) return out << kHelp, kExitOk;
  if (!line.positionals.empty()) return UsageError(err, "explain", "takes no positional arguments");
  std::array<std::uint8_t, 16> keyConstant{};
  if (!KeyOption(line, keyConstant, error)) return UsageError(err, "explain", error);
  const std::string* host = line.value("--host");
  const std::string* origin = line.value("--origin");
  // The two null tests are equal both when neither option is given and when both are, so one
  // comparison refuses both cases.
  if ((host == nullptr) == (origin == nullptr)) {
    return UsageError(err, "explain", "give exactly one of --host PATH and --origin N");
  }
  Installed installed;
  // The range is tested only after the text has parsed: 65535 is accepted, 65536 is refused.
  if (origin != nullptr && (!ParseVersion(*origin, installed.word) || installed.word > kMaxVersionWord)) {
    return UsageError(err, "explain", "--origin needs a version word from 0 to 65535, got \"" + *origin + "\"");
  }
  std::optional<PackageSigning> signing;
  std::string keySource;
  if (!PublicKeyOption(line, signing, keySource, error)) return UsageError(err, "explain", error);
  // Without --store, a Windows user without an application-data folder has no store at all; that
  // is a row of its own, not a usage error.
  std::string store;
  // The default is looked up first so that a Windows user without one skips StoreOption with store
  // left empty, which the store.empty() branch below reports. Elsewhere the same case ends here as
  // a usage error.
  if (line.value("--store") != nullptr || !DefaultStoreDirectory().empty()) {
    if (!StoreOption(line, store, error)) return UsageError(err, "explain", error);
  } else {
#ifndef _WIN32
    return UsageError(err, "explain", "--store DIR is required: this build has no user kernel store");
#endif
  }
  if (host != nullptr) {
    installed.path = InstalledKernelOfHost(*host);
    installed.hasVersion = ReadFileVersion(installed.path, installed.version);
    // The word is 412 for file version 3.0.412.7. A file without a readable version counts as word
    // 0 and still goes through the decision.
    installed.word = installed.hasVersion ? installed.version.build : 0;
  }
  const bool json = line.has("--json");
  // The report is begun in text mode too but printed only with --json. The header can state
  // success this early because every return below it gives kExitOk.
  JsonWriter report;
  report.OpenObject();
  ReportHeader(report, "explain", kExitOk);

  if (store.empty()) {
    const std::string kernelFile = installed.path;
    if (json) {
      report.Null("store");
      InstalledJson(report, installed);
      report.String("row", "no-store").String("kernel", "installed");
      if (kernelFile.empty()) {
        report.Null("kernelFile");
      } else {
        report.String("kernelFile", kernelFile);
      }
      out << report.Null("settingsWrite").Close().text << "\n";
      return kExitOk;
    }
    out << "store: (none)\n"
        << "row: no-store (no usable application-data folder: no settings are read or written)\n"
        << "kernel file: " << (kernelFile.empty() ? "the installed kernel" : kernelFile) << "\n"
        << "kernel.ini write: none\n";
    return kExitOk;
  }

  const std::string settingsPath = store + kSettingsFileName;
  const StoreSettings settings = ReadStoreSettings(store);
  const SelectionSettings& s = settings.values;
  const std::uint32_t version = static_cast<std::uint32_t>(s.version);
  const std::string folder = StorePackageFolder(store, version);
  // Stays empty unless DecideKernel calls the check, which is how the reports know whether a
  // verification was run.
  std::optional<PackageVerdict> verdict;
  // The decision asks for verification through this callback and gets back only pass or fail; the
  // full verdict is kept in the captured variable for the report. The folder above is built from
  // version, so the report names the right directory only while v is that same number.
  const SelectionDecision d = DecideKernel(s, installed.word, [&](std::uint32_t v, bool reject) {
    verdict = VerifyPackageFolder(StorePackageFolder(store, v), v, reject, keyConstant, nullptr,
                                  signing ? &*signing : nullptr);
    return verdict->passed();
  });
  const std::string verdictText = verdict ? DescribeVerdict(*verdict, folder + kManifestFileName) : std::string();
  std::string kernelFile = installed.path;
  // Reads verdict without testing it, so it relies on DecideKernel setting useUpdated only after
  // the callback has run and passed.
  if (d.useUpdated) kernelFile = folder + verdict->manifest.entries[verdict->kernelEntry].name;
  // An empty string stands for no write: null in the JSON report, "none" in the text.
  const std::string write = d.switchStrategyOff ? "strategy=0" : "";

  if (json) {
    report.String("store", store);
    // Two flags carry three states: an absent file has present false and readable true, an
    // unreadable one has present true and readable false, and otherwise both are true.
    report.OpenObject("settings").String("file", settingsPath).Bool("present", settings.file != FileRead::Absent)
        .Bool("readable", settings.file != FileRead::Unreadable).Number("strategy", s.strategy)
        .Number("version", version).Number("flag", s.flag).Number("origin_version", s.originVersion).Close();
    InstalledJson(report, installed);
    report.OpenObject("verification").Bool("run", verdict.has_value());
    if (verdict) {
      report.Number("version", version).String("folder", folder).Bool("reject", d.reject)
          .Bool("passed", verdict->passed()).String("result", verdictText);
    }
    if (signing) report.String("publicKey", keySource);
    // This Close ends "verification", so row and the members after it belong to the top-level
    // object.
    report.Close().String("row", RowName(d.row)).String("kernel", d.useUpdated ? "updated" : "installed");
    if (kernelFile.empty()) {
      report.Null("kernelFile");
    } else {
      report.String("kernelFile", kernelFile);
    }
    if (write.empty()) {
      report.Null("settingsWrite");
    } else {
      report.String("settingsWrite", write);
    }
    out << report.Close().text << "\n";
    return kExitOk;
  }

  out << "store: " << store << "\n"
      << "settings: " << settingsPath << (settings.file == FileRead::Absent ? " (missing)" : "")
      << (settings.file == FileRead::Unreadable ? " (cannot be read: the library reads no settings from it)" : "")
      << "\n"
      << "  " << SettingsLine(s) << "\n";
  if (installed.path.empty()) {
    out << "installed kernel: version word " << installed.word << " (--origin)\n";
  } else if (installed.hasVersion) {
    out << "installed kernel: " << installed.path << ": file version " << FileVersionText(installed.version)
        << ", version word " << installed.word << "\n";
  } else {
    out << "installed kernel: " << installed.path << ": missing or without a version resource, version word 0\n";
  }
  out << "verification: ";
  if (verdict) {
    out << "package " << version << " in " << folder << (d.reject ? " (reject)" : "") << ": " << verdictText << "\n";
  } else {
    out << "not run\n";
  }
  // With --origin there is no installed path to name, so words stand in where the JSON report has
  // null.
  out << "row: " << RowName(d.row) << " (" << RowMeaning(d.row) << ")\n"
      << "kernel file: " << (kernelFile.empty() ? "the installed kernel" : kernelFile) << "\n"
      << "kernel.ini write: " << (write.empty() ? std::string("none") : write + " in " + settingsPath) << "\n";
  return kExitOk;
}

}  // namespace zx::tool
