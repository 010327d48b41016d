// The command table: one row per command, from which RunTool dispatches, the overview help is
// written, and each command's --help takes its usage line.
#include <span>
#include <string_view>
#include <vector>

#include "code_page_option.h"
#include "manifest_key.h"
#include "package_signature.h"
#include "report_json.h"
#include "report_text.h"
#include "sha256.h"
#include "tool.h"
#include "version_info.h"

namespace zx::tool {
namespace {

using Command = int (*)(const Args&, std::ostream&, std::ostream&);

struct CommandRow {
  std::string_view name;
  Command run;
  std::string_view usage;   // after "zandorex-tool ", on one line; wrapped where it is shown
  std::string_view summary; // one line for the overview
  JsonReport json;
  // Bits joined with |, tested by NeedsMet and by NamesWith.
  unsigned needs;
};

constexpr CommandRow kCommands[] = {
    {"pack", PackCommand, "pack DIR --version V [--files NAME...] [--key HEX32] [--sign KEY.pem] [--code-page N]",
     "write DIR/fileinfo.dat for package version V", JsonReport::Messages, kNeedsNothing},
    {"inspect", InspectCommand, "inspect FILE --version V [--json] [--key HEX32] [--public-key PUB.pem] [--code-page N]",
     "decrypt and print a fileinfo.dat", JsonReport::Own, kNeedsNothing},
    {"verify", VerifyCommand, "verify DIR --version V [--json] [--key HEX32] [--public-key PUB.pem] [--code-page N]",
     "verify a package folder, file by file", JsonReport::Own, kNeedsNothing},
    {"keygen", KeygenCommand, "keygen --out PREFIX", "make a package signing key pair", JsonReport::Messages,
     kNeedsNothing},
    {"sign", SignCommand, "sign DIR --version V --key KEY.pem [--manifest-key HEX32]", "write DIR/fileinfo.sig",
     JsonReport::Messages, kNeedsNothing},
    {"explain", ExplainCommand,
     "explain (--host PATH | --origin N) [--store DIR] [--json] [--key HEX32] [--public-key PUB.pem]",
     "which kernel the library would bind", JsonReport::Own, kNeedsStore},
    {"install", InstallCommand,
     "install PKG --version V (--host EXE | --origin N) [--replace] [--dry-run] [--crash-guard N] [--json] "
     "[--store DIR] [--key HEX32] [--public-key PUB.pem]",
     "install a package in the kernel store and use it", JsonReport::Messages, kNeedsStore | kNeedsStoreLock},
    {"remove", RemoveCommand, "remove V [--force] [--json] [--store DIR]", "delete package V from the kernel store",
     JsonReport::Messages, kNeedsStore | kNeedsStoreLock},
    {"prune", PruneCommand, "prune [--json] [--store DIR]", "delete every package but the configured one",
     JsonReport::Messages, kNeedsStore | kNeedsStoreLock},
    {"status", StatusCommand, "status [--json] [--store DIR] [--key HEX32] [--public-key PUB.pem]",
     "settings, packages and leftovers of the store", JsonReport::Own, kNeedsStore},
};

constexpr std::size_t kHelpWidth = 100;  // the help texts' widest line, as a terminal shows it whole

// The result points into the constant table, so it stays valid for the whole run; nullptr means no
// such command.
const CommandRow* FindRow(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// usage after prefix, wrapped before a bracket or parenthesis so that no group is split; the
// lines that follow start under the first argument.
std::string WrappedUsage(std::string_view prefix, std::string_view usage) {
  // For "pack DIR" after a two-blank prefix this is 2 + 4 + 1 = 7, the column of DIR. A usage
  // without a blank gives npos, whose + 1 wraps to 0 and leaves just the prefix's width; WriteHelp
  // can pass such a text.
  const std::size_t indent = prefix.size() + usage.find(' ') + 1;
  std::string text(prefix);
  // Where the current line begins in text, so that text.size() - lineStart is its width so far.
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < usage.size();) {
    std::size_t next = usage.find(' ', at + 1);
    // A blank ends a piece only when a bracket or parenthesis follows it. "[--files NAME...]"
    // therefore stays whole, and "pack DIR --version V" is one piece up to the first bracket.
    while (next != std::string_view::npos && next + 1 < usage.size() && usage[next + 1] != '[' &&
           usage[next + 1] != '(') {
      next = usage.find(' ', next + 1);
    }
    const std::string_view piece = usage.substr(at, next == std::string_view::npos ? next : next - at);
    // Every piece but the first starts with its blank, which counts toward the width. The first
    // one stays beside the prefix even when it is too wide, as breaking there would leave a line
    // with the prefix alone.
    if (text.size() - lineStart + piece.size() > kHelpWidth && at != 0) {
      text += '\n';
      // Set before the indent is added, so the indent counts toward the new line's width.
      lineStart = text.size();
      text.append(indent, ' ');
      text += piece.substr(1);  // the blank before the group
    } else {
      text += piece;
    }
    if (next == std::string_view::npos) break;
    // The next piece starts at the blank itself, which is why the search above begins at at + 1.
    at = next;
  }
  return text + "\n";
}

// Names the commands that have all the given bits: kNeedsStoreLock gives "install, remove and
// prune". The overview takes its lists from here, so a new row appears in them by itself.
std::string NamesWith(unsigned needs) {
  std::vector<std::string_view> names;
  for (const CommandRow& row : kCommands) {
    if ((row.needs & needs) == needs) names.push_back(row.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string OverviewHelp() {
  std::string text =
      "Usage: zandorex-tool COMMAND [ARGS...]\n"
      "\n"
      "Produces, checks and installs kernel update packages, and explains which kernel the library\n"
      "binds.\n"
      "\n";
  for (const CommandRow& row : kCommands) {
    text += WrappedUsage("  ", row.usage);
    text += "      ";
    text += row.summary;
    text += "\n";
  }
  text += "\n"
          "Every command takes --help; those that read manifests take --key HEX32 (default: this build's\n"
          "manifest key). The store commands (" + NamesWith(kNeedsStore) + ") take --store DIR,\n"
          "required where there is no user store; " + NamesWith(kNeedsStoreLock) + " change the store one at a\n"
          "time, under its .lock file.\n"
          "inspect, verify, status and install take --public-key PUB.pem to check fileinfo.sig.\n"
          "--json reports follow one schema (\"schema\": 1), failures included; --version names this build.\n"
          "Exit status: 0 success, 1 a failed check, 2 bad usage.\n";
  return text;
}

std::string Fingerprint(std::span<const std::uint8_t> bytes) { return "sha256 " + Hex(Sha256(bytes)); }

}  // namespace

// Takes the usage line from the table, so a command's own help and the overview cannot differ; a
// name without a row is printed as it stands. The fixed kExitOk lets a caller return this call's
// result directly.
int WriteHelp(std::ostream& out, std::string_view command, std::string_view body) {
  const CommandRow* row = FindRow(command);
  out << WrappedUsage("Usage: zandorex-tool ", row != nullptr ? row->usage : command) << "\n" << body;
  return kExitOk;
}

std::string PublicKeyFingerprint(const PackagePublicKey& key) {
  // Over the DER public key, as `openssl pkey -pubin -outform DER | sha256sum` computes it.
  std::vector<std::uint8_t> spki(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix));
  // Prefix plus raw key is the same layout that PublicKeyFromSpki accepts.
  spki.insert(spki.end(), key.begin(), key.end());
  return Fingerprint(spki);
}

std::string VersionText() {
  std::string text = std::string("zandorex-tool ") + ZX_RELEASE_VERSION_TEXT + " (file version " + ZX_FILE_VERSION_TEXT + ")\n";
  text += std::string("commit: ") + (ZX_COMMIT_TEXT[0] ? ZX_COMMIT_TEXT : "unknown (not built from git)") + "\n";
  text += "manifest key: " + Fingerprint(kBuildManifestKey) + "\n";
  if (const PackageSigning* signing = BuiltInPackageSigning()) {
    text += "package signing key: " + PublicKeyFingerprint(signing->key) + "\n";
  } else {
    text += "package signing key: none (this build accepts unsigned packages)\n";
  }
  return text;
}

int RunTool(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << OverviewHelp();
    return kExitUsage;
  }
  ResetCodePage();  // a code page chosen for one command never carries into the next
  const std::string_view command = args[0];
  const Args rest(args.begin() + 1, args.end());
  if (const CommandRow* row = FindRow(command)) {
    return WantsJson(rest) ? RunJsonCommand(row->run, row->name, row->json, rest, out, err) : row->run(rest, out, err);
  }
  if (command == "--version") {
    out << VersionText();
    return kExitOk;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    out << OverviewHelp();
    return kExitOk;
  }
  err << "zandorex-tool: unknown command '" << command << "'\n" << OverviewHelp();
  return kExitUsage;
}

}  // namespace zx::tool
