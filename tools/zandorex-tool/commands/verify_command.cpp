// verify: runs the product's package verification on a folder and shows, file by file, what the
// manifest expects and what the folder holds.
#include "command_line.h"
#include "file_facts.h"
#include "file_md5.h"
#include "package_loads.h"
#include "package_verification.h"
#include "package_verdict_text.h"
#include "pe_version.h"
#include "report_json.h"
#include "report_text.h"
#include "signature_report.h"
#include "tool.h"

namespace zx::tool {
namespace {

constexpr char kHelp[] =
    "Verifies the package folder DIR as the kernel package of version V, with the same code the\n"
    "library runs, and prints one line per listed file: present, version word, size and MD5, each\n"
    "as expected or as found. The first failure, where the library stops, is marked FAIL; files\n"
    "after it are marked skip, since the library never looks at them. A name the verification\n"
    "refuses is shown as \"name refused\", and nothing is opened for it. For a package that passes,\n"
    "the imports of the kernel and of each listed library it reaches follow, each \"in the package\"\n"
    "or \"from the host's folder or the system\", with a warning for an unlisted file in the folder\n"
    "that carries an imported name (never loaded).\n"
    "\n"
    "  --version V   the package version, unsigned decimal\n"
    "  --json        print one JSON object instead of text\n"
    "  --key HEX32   manifest key constant (default: this build's key)\n"
    "  --code-page N  the clients' ANSI code page (Linux): 932, 936, 949, 950 or 1250-1258;\n"
    "                names are converted to it from UTF-8 with iconv. On Windows names are in this\n"
    "                system's code page, and only that number is accepted.\n"
    "  --public-key PUB.pem  require DIR/fileinfo.sig to verify under this key, as a library built\n"
    "                with it does (default: this build's package key, if it has one)\n"
    "\n"
    "With a public key, the signature line says valid, invalid or missing.\n"
    "Exit status: 0 the package passes, 1 it fails, 2 bad usage.\n";

// What the folder holds for one entry, shown against what the entry expects.
std::string DescribeFile(const std::string& folder, const ManifestEntry& e) {
  const std::string path = folder + e.name;
  const std::uint64_t size = QueryFileSize(path);
  if (size == kFileNotFound) return "missing";
  std::string s = "present";
  FileVersion version;
  // Through the open file, as the library reads it, whatever the path's length.
  if (!ReadPeFileVersionFromFile(path, version)) {
    s += ", no version resource (expected version " + std::to_string(e.version) + ")";
  } else if (version.build == e.version) {
    s += ", version " + std::to_string(e.version) + " as expected";
  } else {
    s += ", version " + std::to_string(version.build) + " (expected " + std::to_string(e.version) + ")";
  }
  if (size == e.size) {
    s += ", size " + std::to_string(size) + " as expected";
  } else {
    s += ", size " + std::to_string(size) + " (expected " + std::to_string(e.size) + ")";
  }
  Md5Digest digest{};
  std::uint64_t bytes = 0;
  if (!ComputeFileMd5(path, digest, bytes)) {
    s += ", md5 unreadable (expected " + Hex(e.digest) + ")";
  } else if (digest == e.digest) {
    s += ", md5 as expected";
  } else {
    s += ", md5 " + Hex(digest) + " (expected " + Hex(e.digest) + ")";
  }
  return s;
}

}  // namespace

int VerifyCommand(const Args& args, std::ostream& out, std::ostream& err) {
  PackageArgs parsed;
  const PackageCommandUsage usage{
      "verify", {{"--version", "--key", "--public-key", "--code-page"}, {"--json"}}, "package folder DIR", kHelp};
  if (const std::optional<int> done = ParsePackageArgs(args, usage, out, err, parsed)) return *done;
  const auto& [line, version, keyConstant] = parsed;
  std::optional<PackageSigning> signing;
  std::string keySource, error;
  if (!PublicKeyOption(line, signing, keySource, error)) return UsageError(err, "verify", error);

  const std::string folder = FolderWithSeparator(line.positionals[0]);
  const PackageVerdict verdict =
      VerifyPackageFolder(folder, version, false, keyConstant, nullptr, signing ? &*signing : nullptr);
  const auto& entries = verdict.manifest.entries;
  // A failing name or a missing kernel ends the verification before any listed file is examined.
  const bool allExamined = verdict.passed() || verdict.check == PackageCheck::LibraryCycle;
  const bool filesExamined = allExamined || (IsFileCheck(verdict.check) && verdict.check != PackageCheck::EntryName &&
                                             verdict.check != PackageCheck::SystemLibrary);
  struct FileLine {
    const char* mark;
    std::string name, detail;
  };
  std::vector<FileLine> files;
  for (std::size_t i = 0; verdict.check != PackageCheck::Manifest && i < entries.size(); ++i) {
    const char* mark = "skip";
    if (allExamined || (filesExamined && i < verdict.entry)) {
      mark = "ok";
    } else if (IsFileCheck(verdict.check) && i == verdict.entry) {
      mark = "FAIL";
    }
    // A name the verification refuses is never opened: it may lead outside the folder or to a device.
    const bool safe = IsSafeEntryName(entries[i].name, ProcessCodePage());
    files.push_back({mark, entries[i].name, safe ? DescribeFile(folder, entries[i]) : "name refused"});
  }
  const char* signature =
      signing ? SignatureStateText(CheckFolderSignature(*signing, folder, version)) : nullptr;
  const std::string result = DescribeVerdict(verdict, folder + kManifestFileName);
  const int status = verdict.passed() ? kExitOk : kExitFailed;
  // What the kernel will load, once every listed file is known to be what the manifest says.
  const PackageLoads loads = verdict.passed() ? DescribePackageLoads(folder, entries, verdict.kernelEntry,
                                                                     verdict.imports, verdict.libraries)
                                              : PackageLoads{};
  // A failed check is an error like any other: its verdict goes to standard error in both forms.
  if (status != kExitOk) err << "zandorex-tool verify: " << result << "\n";

  if (line.has("--json")) {
    JsonWriter json;
    json.OpenObject();
    ReportHeader(json, "verify", status);
    if (status != kExitOk) json.String("error", result);
    json.String("folder", folder).Number("version", version).Bool("passed", verdict.passed()).String("result", result);
    if (verdict.check != PackageCheck::Manifest) json.Number("packageVersion", verdict.manifest.packageVersion);
    json.OpenArray("files");
    for (const FileLine& f : files) json.OpenObject().String("mark", f.mark).String("name", f.name).String("detail", f.detail).Close();
    json.Close();
    if (verdict.passed()) WritePackageLoadsJson(json, loads);
    if (signature) json.String("signature", signature).String("publicKey", keySource);
    out << json.Close().text << "\n";
    return status;
  }
  if (verdict.check != PackageCheck::Manifest) {
    out << "package " << verdict.manifest.packageVersion << " in " << folder << ": " << entries.size()
        << " files listed\n";
  }
  for (const FileLine& f : files) {
    out << f.mark << (f.mark[0] == 'o' ? "    " : "  ") << Shown(f.name) << ": " << f.detail << "\n";
  }
  if (signature) out << "signature: " << signature << " (" << keySource << ")\n";
  WritePackageLoads(out, loads);
  out << "result: " << result << "\n";
  return status;
}

}  // namespace zx::tool
