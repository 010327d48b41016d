// The command table: one row per command, from which RunTool dispatches and the overview help is
// written. Dispatch acts on each row's needs before the command runs: it parses the command line
// from the command's declaration, answers --help, resolves the store,
// sets the code page and, for a command that changes the store, holds the store's .lock until it ends.
#include <span>
#include <string_view>
#include <vector>

#include "names_code_page.h"
#include "command_line.h"
#include "commands.h"
#include "invocation.h"
#include "manifest_key.h"
#include "package_signature.h"
#include "report_json.h"
#include "report_text.h"
#include "sha256.h"
#include "store_files.h"
#include "tool.h"
#include "version_info.h"

namespace zx::tool {
namespace {

const CommandRow* const kCommands[] = {
    &kPackCommand,    &kInspectCommand, &kVerifyCommand, &kKeygenCommand, &kSignCommand,
    &kExplainCommand, &kInstallCommand, &kRemoveCommand, &kPruneCommand,  &kStatusCommand,
};

constexpr char kProgram[] = "zandorex-tool ";

const CommandRow* FindRow(std::string_view name) {
  for (const CommandRow* row : kCommands) {
    if (row->name == name) return row;
  }
  return nullptr;
}

std::string NamesWith(unsigned needs) {
  std::vector<std::string_view> names;
  for (const CommandRow* row : kCommands) {
    if ((row->needs & needs) == needs) names.push_back(row->name);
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
  for (const CommandRow* row : kCommands) {
    text += WrappedUsage("  ", UsageLine(*row));
    text += "      ";
    text += row->summary;
    text += "\n";
  }
  text += "\n"
          "Every command takes --help (or: zandorex-tool help COMMAND) and --json; \"--\" ends the options.\n"
          "Those that read manifests take --key HEX32 (default: this build's manifest key). The store\n"
          "commands (" + NamesWith(kNeedsStore) + ") take --store DIR, required where\n"
          "there is no user store; " + NamesWith(kNeedsStoreLock) + " change the store one at a time, under\n"
          "its .lock file.\n"
          "inspect, verify, status and install take --public-key PUB.pem to check fileinfo.sig.\n"
          "--json reports follow one schema (\"schema\": 1), failures included; --version names this build.\n"
          "Exit status: 0 success, 1 a failed check, 2 bad usage.\n";
  return text;
}

// --store DIR, or the user's store where the build has one. False with a usage message otherwise;
// a command that may lack a store gets "" on a Windows user without one.
bool ResolveStore(const CommandRow& command, const CommandLine& line, std::string& store, std::string& error) {
  if (const std::string* dir = line.value(kStoreOption.name)) {
    if (dir->empty()) return error = "--store needs a folder", false;
    store = FolderWithSeparator(*dir);
    return true;
  }
  store = DefaultStoreDirectory();
  if (!store.empty()) return true;
#ifdef _WIN32
  if ((command.needs & kMayLackStore) != 0) return true;
  error = "the user has no kernel store (no usable application-data folder); give --store DIR";
#else
  (void)command;
  error = "--store DIR is required: this build has no user kernel store";
#endif
  return false;
}

bool ReadsOnly(const CommandRow& command, const CommandLine& line) {
  for (const OptionRow& o : command.options) {
    if (o.use == OptionUse::ReadsOnly && line.has(o.name)) return true;
  }
  return false;
}

// One command after its row was found: everything its needs ask for, then the command itself.
int Dispatch(const CommandRow& command, const Args& args, std::ostream& out, std::ostream& err, std::string& reason) {
  Invocation run{command, {}, {}, {}, &reason};
  std::string error;
  if (!ParseCommandLine(args, command, run.line, error)) return UsageError(err, command.name, error);
  if (run.line.has("--help")) {
    out << HelpText(command);
    return kExitOk;
  }
  if ((command.needs & kNeedsCodePage) != 0 &&
      !ApplyCodePageOption(run.line.value(kCodePageOption.name), run.line.positionals[0], error)) {
    return UsageError(err, command.name, error);
  }
  if ((command.needs & kNeedsStore) != 0 && !ResolveStore(command, run.line, run.store, error)) {
    return UsageError(err, command.name, error);
  }
  // Tool against tool, for the whole command: what a store-changing command judged stays so until
  // it has written. A store that is not there yet is locked as the command creates it.
  StoreLock lock;
  if ((command.needs & kNeedsStoreLock) != 0 && !ReadsOnly(command, run.line)) {
    if (FolderExists(run.store) && !LockStore(run.store, lock, error)) {
      err << kProgram << command.name << ": " << error << "\n";
      if (error == StoreLockMessage(StoreLockWaitMs())) reason = kReasonStoreLocked;
      return kExitFailed;
    }
    run.createStore = [&run, &lock](std::string& why) {
      if (!MakeFolders(run.store)) return why = "cannot create the kernel store " + run.store, false;
      return lock.held() || LockStore(run.store, lock, why);
    };
  }
  return command.run(run, out, err);
}

std::string Fingerprint(std::span<const std::uint8_t> bytes) { return "sha256 " + Hex(Sha256(bytes)); }

}  // namespace

std::span<const CommandRow* const> CommandTable() { return kCommands; }

std::string PublicKeyFingerprint(const PackagePublicKey& key) {
  // Over the DER public key, as `openssl pkey -pubin -outform DER | sha256sum` computes it.
  std::vector<std::uint8_t> spki(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix));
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
  std::string command = args[0];
  Args rest(args.begin() + 1, args.end());
  if (command == "help" && !rest.empty()) {
    command = rest[0];
    rest = {"--help"};
    if (FindRow(command) == nullptr) {
      err << "zandorex-tool: unknown command '" << command << "'\n" << OverviewHelp();
      return kExitUsage;
    }
  }
  if (const CommandRow* row = FindRow(command)) {
    std::string reason;
    if (!AsksForJson(rest)) return Dispatch(*row, rest, out, err, reason);
    const auto run = [row, &rest](std::ostream& o, std::ostream& e, std::string& why) {
      return Dispatch(*row, rest, o, e, why);
    };
    return RunJsonCommand(run, row->name, row->json, UsageLine(*row), out, err);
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
