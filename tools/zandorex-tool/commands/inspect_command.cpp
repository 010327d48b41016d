// inspect: decrypts and parses a fileinfo.dat with the product's reader and prints what it holds.
#include "command_line.h"
#include "file_facts.h"
#include "invocation.h"
#include "package_manifest.h"
#include "package_verification.h"
#include "report_json.h"
#include "report_text.h"
#include "signature_report.h"
#include "exit_status.h"

namespace zx::tool {
namespace {

// The label and the names pass through Shown, since they hold bytes of a code page rather than
// text ready for a terminal; the header block and digests are printed as hex. Entries are numbered
// from 1.
void PrintText(std::ostream& out, const std::string& path, std::uint64_t size, const PackageManifest& m) {
  out << "file: " << path << " (" << size << " bytes)\n"
      << "package version: " << m.packageVersion << "\n"
      << "label: " << Shown(m.label) << "\n"
      << "header block: " << Hex(m.headerBlock) << "\n"
      << "entries: " << m.entries.size() << "\n";
  for (std::size_t i = 0; i < m.entries.size(); ++i) {
    const ManifestEntry& e = m.entries[i];
    out << "  " << i + 1 << ". " << Shown(e.name) << "  size " << e.size << "  version " << e.version << "  md5 "
        << Hex(e.digest) << "\n";
  }
}

// Gives both version numbers: "version" is the one from the command line that the key was made
// for, "packageVersion" the one stored in the manifest. They can differ, and the caller warns when
// they do.
void PrintJson(std::ostream& out, const std::string& path, std::uint64_t size, const PackageManifest& m,
               const char* signature, std::uint32_t version) {
  JsonWriter json;
  json.OpenObject();
  ReportHeader(json, "inspect", kExitOk);
  json.String("file", path).Number("bytes", std::int64_t(size)).Number("version", version)
      .Number("packageVersion", m.packageVersion).String("label", m.label).String("headerBlock", Hex(m.headerBlock));
  json.OpenArray("entries");
  for (const ManifestEntry& e : m.entries) {
    json.OpenObject().String("name", e.name).Number("size", std::int64_t(e.size)).Number("version", e.version)
        .String("md5", Hex(e.digest)).Close();
  }
  json.Close();
  // A null signature means that there was no key to check with. The field is then left out, which
  // differs from a signature reported as missing.
  if (signature) json.String("signature", signature);
  out << json.Close().text << "\n";
}

// The "step" value of the JSON error report, so a script can tell the failures apart without
// parsing the message.
const char* StepName(ManifestStep step) {
  switch (step) {
    case ManifestStep::Size: return "size";
    case ManifestStep::Open: return "open";
    case ManifestStep::Read: return "read";
    case ManifestStep::Decrypt: return "decrypt";
    case ManifestStep::Parse: return "parse";
  }
  return "unknown";
}

int Inspect(const Invocation& run, std::ostream& out, std::ostream& err) {
  const CommandLine& line = run.line;
  std::optional<PackageSigning> signing;
  std::string keySource, error;
  std::uint32_t version = 0;
  std::array<std::uint8_t, 16> keyConstant{};
  VersionOption(line, version, error);
  KeyOption(line, keyConstant, error);
  if (!PublicKeyOption(line, signing, keySource, error)) return UsageError(err, "inspect", error);

  const std::string& path = line.positionals[0];
  PackageManifest manifest;
  ManifestFailure why;
  if (!ReadPackageManifest(path, MakePackageKey(keyConstant, version), manifest, &why)) {
    const std::string message = DescribeManifestFailure(why, QueryFileSize(path), manifest);
    err << "zandorex-tool inspect: " << path << ": " << message << "\n";
    if (line.has("--json")) {
      JsonWriter json;
      json.OpenObject();
      ReportHeader(json, "inspect", kExitFailed);
      json.String("error", path + ": " + message).String("file", path).Number("version", version)
          .String("step", StepName(why.step));
      out << json.Close().text << "\n";
    }
    return kExitFailed;
  }
  const std::uint64_t size = QueryFileSize(path);
  const char* signature = nullptr;
  if (signing) {
    const std::size_t cut = FindLastSeparator(path, ProcessCodePage().isLeadByte);
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    signature = SignatureStateText(CheckFolderSignature(*signing, folder, version));
  }
  if (line.has("--json")) {
    PrintJson(out, path, size, manifest, signature, version);
  } else {
    PrintText(out, path, size, manifest);
    if (signature) out << "signature: " << signature << " (" << keySource << ")\n";
  }
  if (manifest.packageVersion != version) {
    err << "zandorex-tool inspect: warning: the manifest names package " << manifest.packageVersion
        << ", not " << version << "; the verification rejects it in the folder of " << version << "\n";
  }
  return kExitOk;
}

constexpr OptionRow kOptions[] = {
    {"--version", "V", "the package version whose key the manifest is encrypted under", OptionUse::Required,
     CheckVersion},
    kKeyOption,
    {"--public-key", "PUB.pem",
     "also say whether the fileinfo.sig beside FILE is valid, invalid or\n"
     "missing under this key (default: this build's package key, if it has one)"},
};

}  // namespace

extern const CommandRow kInspectCommand{
    "inspect", Inspect, kNeedsCodePage, JsonReport::Own, "FILE", "needs exactly one manifest FILE", nullptr, kOptions,
    "decrypt and print a fileinfo.dat",
    "Decrypts FILE, a fileinfo.dat, under the key of package version V and prints the package\n"
    "version, the label and every entry with its size, version word and MD5. When the manifest\n"
    "cannot be read, says at which step (size, open, decrypt, parse) and why.\n",
    "Exit status: 0 read, 1 unreadable, 2 bad usage.\n"};

}  // namespace zx::tool
