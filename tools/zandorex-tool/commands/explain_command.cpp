// explain: a dry run of the kernel selection for a store and an installed kernel, through the same
// decision code the library runs. It writes nothing: the store directory is computed, not created,
// and the strategy switch-off is only reported. A build server names the store (--store) and the
// installed kernel's version word (--origin) of the machine it lays out.
#include <optional>

#include "command_line.h"
#include "file_facts.h"
#include "host_kernel.h"
#include "kernel_locations.h"
#include "package_loads.h"
#include "package_verdict_text.h"
#include "package_verification.h"
#include "report_json.h"
#include "selection_policy.h"
#include "signature_report.h"
#include "store_settings.h"
#include "tool.h"

namespace zx::tool {
namespace {

// This text is written by hand, so an option added to the ParseCommandLine call below needs its
// line here too.
constexpr char kHelp[] =
    "Shows which kernel the library would bind: the four settings of kernel.ini and the crash guard,\n"
    "the installed kernel's version word, the package verification (holding the package's files as\n"
    "the library does) with the imports of a passing package's kernel and libraries and where each\n"
    "comes from, the row of the decision that applies, the kernel file, whether the next start binds\n"
    "the update (and why not), and what the library would write to kernel.ini. Writes nothing.\n"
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

// These names appear in both the JSON and the text report, so changing one changes what readers of
// the JSON match on. "host-path", "no-store" and "unreadable-settings" are not here:
// ExplainCommand writes them itself, for cases in which DecideKernel is not asked.
const char* RowName(SelectionRow row) {
  switch (row) {
    case SelectionRow::VersionMismatch: return "version-mismatch";
    case SelectionRow::Rejected: return "rejected";
    case SelectionRow::VerificationFailed: return "verification-failed";
    case SelectionRow::StrategyOff: return "strategy-off";
    case SelectionRow::Updated: return "updated";
    case SelectionRow::FlagOther: return "flag-other";
    case SelectionRow::Held: return "held";
    case SelectionRow::GuardTripped: return "guard-tripped";
  }
  return "unknown";
}

// Shown in parentheses after the row's name, in the text report only. A new SelectionRow needs a
// case here and in RowName, or both print "unknown".
const char* RowMeaning(SelectionRow row) {
  switch (row) {
    case SelectionRow::VersionMismatch: return "installed version word differs from origin_version";
    case SelectionRow::Rejected: return "flag 1: the package is rejected";
    case SelectionRow::VerificationFailed: return "the package fails verification";
    case SelectionRow::StrategyOff: return "the package passes, strategy 0";
    case SelectionRow::Updated: return "the package passes, strategy not 0, flag 0";
    case SelectionRow::FlagOther: return "the package passes, flag neither 0 nor 1";
    case SelectionRow::Held: return "the installed kernel for this start; the next start checks again";
    case SelectionRow::GuardTripped:
      return "the package passes, strategy not 0, flag 0, but failed_starts has reached max_failed_starts";
  }
  return "unknown";
}

// Whether the next start binds the update, and why not.
std::string UpdateVerdict(const SelectionSettings& s, const SelectionDecision& d) {
  // Built once for the two guard messages below, for example "failed_starts=3 of
  // max_failed_starts=3".
  const std::string count = "failed_starts=" + std::to_string(s.failedStarts) + " of max_failed_starts=" +
                            std::to_string(s.maxFailedStarts);
  if (d.useUpdated) return "bound by the next start";
  if (d.row == SelectionRow::GuardTripped) {
    return "not bound: the crash guard has tripped (" + count +
           ": that many starts of it in a row crashed or hung before they went well)";
  }
  // Strategy 0 alone does not tell why the update is off, so the guard's state is asked as well. A
  // tripped guard with another strategy falls through to the general answer, since some other row
  // decided.
  if (GuardState(s) == CrashGuardState::Tripped && s.strategy == 0) {
    return "not bound: the crash guard switched it off (strategy 0, " + count + "); install again to retry it";
  }
  return "not bound (see row)";
}

// What the start writes to kernel.ini, without the file's path; "" for nothing.
std::string WriteText(const SelectionSettings& s, const SelectionDecision& d) {
  // The switch-off is tested first, so at most one setting is reported as the write, even if both
  // marks were set.
  if (d.switchStrategyOff) return "strategy=0";
  if (d.countStart) return "failed_starts=" + std::to_string(NextFailedStarts(s));
  return "";
}

// The fields tell three cases apart: no path (only a word was given), a path with a version, and a
// path whose version could not be read, where word stays 0.
struct Installed {
  std::string path;  // empty with --origin
  bool hasVersion = false;
  FileVersion version;
  std::uint32_t word = 0;
};

std::string FileVersionText(const FileVersion& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
         std::to_string(v.revision);
}

// "file" is null when no path is known, while "fileVersion" is left out altogether without a
// version. The object is closed here, so the caller goes on writing in the enclosing one.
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

// The order is arguments, installed kernel, three early answers (bad host path, no store,
// unreadable settings), then the decision and its report. Once the arguments are accepted the
// status is kExitOk, even for a package that fails verification: explaining a failure is a success
// here.
int ExplainCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {{"--host", "--origin", "--store", "--key", "--public-key"}, {"--json"}}, line, error)) {
    return UsageError(err, "explain", error);
  }
  // Answered before the positional and --host/--origin tests, so "explain --help" works on its
  // own.
  if (line.has("--help")) return WriteHelp(out, "explain", kHelp);
  if (!line.positionals.empty()) return UsageError(err, "explain", "takes no positional arguments");
  std::array<std::uint8_t, 16> keyConstant{};
  if (!KeyOption(line, keyConstant, error)) return UsageError(err, "explain", error);
  const std::string* host = line.value("--host");
  const std::string* origin = line.value("--origin");
  // The two comparisons are equal when both options are missing and when both are given, so one
  // test refuses both mistakes.
  if ((host == nullptr) == (origin == nullptr)) {
    return UsageError(err, "explain", "give exactly one of --host PATH and --origin N");
  }
  Installed installed;
  // ParseVersion fills installed.word directly, and the range test runs only after it succeeds.
  // 65535 is accepted, 65536 is refused.
  if (origin != nullptr && (!ParseVersion(*origin, installed.word) || installed.word > kMaxVersionWord)) {
    return UsageError(err, "explain", "--origin needs a version word from 0 to 65535, got \"" + *origin + "\"");
  }
  std::optional<PackageSigning> signing;
  std::string keySource;
  if (!PublicKeyOption(line, signing, keySource, error)) return UsageError(err, "explain", error);
  // Without --store, a Windows user without an application-data folder has no store at all; that
  // is a row of its own, not a usage error.
  std::string store;
  // Without --store and without a default directory, store stays empty: Windows goes on to the
  // no-store answer below, other systems stop with a usage error.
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
    installed.word = installed.hasVersion ? installed.version.build : 0;
  }
  const bool json = line.has("--json");
  JsonWriter report;
  report.OpenObject();
  // The header can state kExitOk already because every return after it gives that status. The
  // report is begun in text mode too, but printed only with --json.
  ReportHeader(report, "explain", kExitOk);

  // A host whose own kernel path cannot be formed whole, or that the loader cannot take: the
  // library reads no settings and binds nothing from the store for it, and writes nothing.
  if (const std::string problem = host != nullptr ? HostPathProblem(installed.path) : std::string(); !problem.empty()) {
    // This answer comes before the store is looked at, so store may still be empty here and is
    // then written as null.
    if (json) {
      if (store.empty()) {
        report.Null("store");
      } else {
        report.String("store", store);
      }
      InstalledJson(report, installed);
      report.String("row", "host-path").String("problem", problem).String("kernel", "installed");
      if (installed.path.empty()) {
        report.Null("kernelFile");
      } else {
        report.String("kernelFile", installed.path);
      }
      out << report.String("update", "not bound: " + problem).Null("settingsWrite").Close().text << "\n";
      return kExitOk;
    }
    // This branch needs --host, so an empty path means that no kernel path could be formed.
    // Further down, an empty path is worded as "the installed kernel", since --origin names no
    // file.
    out << "store: " << (store.empty() ? "(none)" : store) << "\n"
        << "row: host-path (" << problem << ": no settings are read and nothing of the store is bound)\n"
        << "kernel file: " << (installed.path.empty() ? "none (the library binds no kernel)" : installed.path) << "\n"
        << "update: not bound: " << problem << "\n"
        << "kernel.ini write: none\n";
    return kExitOk;
  }

  // This has to come before the settings path is built: with an empty store that path would be the
  // bare file name, looked up in the current directory.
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
  // Read once; the decision and every printed setting come from this one result, so they agree
  // even if the file changes meanwhile.
  const StoreSettings settings = ReadStoreSettings(store);
  // A settings file the library cannot read, or one too large to be real, is not judged: the
  // installed kernel, and nothing written.
  if (settings.file == FileRead::Unreadable) {
    // Unreadable is not the same as absent. A missing file goes on to the decision below with the
    // values ReadStoreSettings returned; this one ends here, without a decision.
    if (json) {
      report.String("store", store);
      report.OpenObject("settings").String("file", settingsPath).Bool("present", true).Bool("readable", false)
          .String("problem", settings.problem).Close();
      InstalledJson(report, installed);
      report.String("row", "unreadable-settings").String("kernel", "installed");
      if (installed.path.empty()) {
        report.Null("kernelFile");
      } else {
        report.String("kernelFile", installed.path);
      }
      out << report.String("update", "not bound: kernel.ini is not judged").Null("settingsWrite").Close().text << "\n";
      return kExitOk;
    }
    out << "store: " << store << "\n"
        << "settings: " << settingsPath << " (" << settings.problem << ": not judged)\n"
        << "row: unreadable-settings (the library reads no settings from it)\n"
        << "kernel file: " << (installed.path.empty() ? "the installed kernel" : installed.path) << "\n"
        << "update: not bound: kernel.ini is not judged\n"
        << "kernel.ini write: none\n";
    return kExitOk;
  }
  const SelectionSettings& s = settings.values;
  const std::uint32_t version = static_cast<std::uint32_t>(s.version);
  // Used for the report, while the callback below forms its folder from the number it is handed.
  // Pairing this folder with the verdict relies on DecideKernel passing on the version from the
  // settings.
  const std::string folder = StorePackageFolder(store, version);
  // Stays empty when DecideKernel does not call the callback; the reports then say that the
  // verification was not run.
  std::optional<PackageVerdict> verdict;
  // Held as the library holds them, so that a file or folder another program holds is found here
  // as the library would find it; released before anything is printed.
  FilePins pins;
  // DecideKernel sees only the outcome, while the whole verdict is kept in the outer variable for
  // the report. The callback captures locals by reference, so it must not be kept beyond this
  // call. A null signing pointer stands for having no key to check with.
  const SelectionDecision d = DecideKernel(s, installed.word, [&](std::uint32_t v, bool reject) {
    verdict = VerifyPackageFolder(StorePackageFolder(store, v), v, reject, keyConstant, &pins,
                                  signing ? &*signing : nullptr);
    return PackageOutcomeOf(*verdict);
  });
  pins.Release();
  // passed implies that verdict holds a value, which is what makes the dereferences in the next
  // statement valid.
  const bool passed = verdict && verdict->passed();
  const PackageLoads loads = passed ? DescribePackageLoads(folder, verdict->manifest.entries, verdict->kernelEntry,
                                                           verdict->imports, verdict->libraries)
                                    : PackageLoads{};
  const std::string verdictText = verdict ? DescribeVerdict(*verdict, folder + kManifestFileName) : std::string();
  std::string kernelFile = installed.path;
  // The dereference and the index rely on DecideKernel choosing the update only after the callback
  // has run and found a kernel entry.
  if (d.useUpdated) kernelFile = folder + verdict->manifest.entries[verdict->kernelEntry].name;
  const std::string write = WriteText(s, d);
  const std::string update = UpdateVerdict(s, d);

  if (json) {
    report.String("store", store);
    // For a missing file "present" is false, yet the settings are still listed, because they are
    // the values the decision used. Unreadable files have returned above, so "readable" is true
    // here.
    report.OpenObject("settings").String("file", settingsPath).Bool("present", settings.file != FileRead::Absent)
        .Bool("readable", settings.file != FileRead::Unreadable).Number("strategy", s.strategy)
        .Number("version", version).Number("flag", s.flag).Number("origin_version", s.originVersion)
        .Number("max_failed_starts", s.maxFailedStarts).Number("failed_starts", s.failedStarts)
        .String("crash_guard", GuardStateName(GuardState(s))).Close();
    InstalledJson(report, installed);
    report.OpenObject("verification").Bool("run", verdict.has_value());
    if (verdict) {
      report.Number("version", version).String("folder", folder).Bool("reject", d.reject)
          .Bool("passed", verdict->passed()).String("result", verdictText);
      if (passed) WritePackageLoadsJson(report, loads);
    }
    // Written whether or not the verification ran, since it says which key would be used. Without
    // a key the member is absent.
    if (signing) report.String("publicKey", keySource);
    // Close ends "verification"; the members from "row" on belong to the top-level object.
    report.Close().String("row", RowName(d.row)).String("kernel", d.useUpdated ? "updated" : "installed");
    if (kernelFile.empty()) {
      report.Null("kernelFile");
    } else {
      report.String("kernelFile", kernelFile);
    }
    report.String("update", update);
    // No write is null in the JSON and "none" in the text, so an empty string does not reach the
    // reader.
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
      << "\n"
      << "  " << SettingsLine(s) << "\n"
      << "  " << GuardLine(s) << "\n";
  // The three cases match those of Installed: only a word, a file with a version, and a file
  // without one.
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
    // Also called for a package that failed, with an empty PackageLoads.
    WritePackageLoads(out, loads);
  } else {
    out << "not run\n";
  }
  out << "row: " << RowName(d.row) << " (" << RowMeaning(d.row) << ")\n"
      << "kernel file: " << (kernelFile.empty() ? "the installed kernel" : kernelFile) << "\n"
      << "update: " << update << "\n"
      << "kernel.ini write: ";
  if (write.empty()) {
    out << "none\n";
  } else if (d.countStart) {
    out << write << " in " << settingsPath << " before the kernel loads, failed_starts=0 once the start has gone well\n";
  } else {
    out << write << " in " << settingsPath << "\n";
  }
  return kExitOk;
}

}  // namespace zx::tool
