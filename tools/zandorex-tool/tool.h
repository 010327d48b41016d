// zandorex-tool's commands as functions of their arguments and two streams, so that tests call
// them exactly as the console program does.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zx::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the check failed, or the command could not do its work
inline constexpr int kExitUsage = 2;   // the command line is wrong

using Args = std::vector<std::string>;

// "zandorex-tool VERSION", the commit, and the fingerprints of the build's manifest key and package
// signing key, one per line.
std::string VersionText();
// "sha256 <64 hexadecimal digits>" of a package public key as a DER SubjectPublicKeyInfo.
std::string PublicKeyFingerprint(const std::array<std::uint8_t, 64>& key);

// args[0] is the command name.
int RunTool(const Args& args, std::ostream& out, std::ostream& err);

// What a command needs beyond its arguments, as its row in the command table says.
enum Needs : unsigned {
  kNeedsNothing = 0,
  kNeedsStore = 1u << 0,      // works on a kernel store: --store DIR, or the user's
  kNeedsStoreLock = 1u << 1,  // changes the store, holding its lock, one such command at a time
};

// A command's --help: its usage line from the command table, then body; gives kExitOk.
int WriteHelp(std::ostream& out, std::string_view command, std::string_view body);

// Each takes the arguments after the command name.
int PackCommand(const Args& args, std::ostream& out, std::ostream& err);
int InspectCommand(const Args& args, std::ostream& out, std::ostream& err);
int VerifyCommand(const Args& args, std::ostream& out, std::ostream& err);
int ExplainCommand(const Args& args, std::ostream& out, std::ostream& err);
int InstallCommand(const Args& args, std::ostream& out, std::ostream& err);
int RemoveCommand(const Args& args, std::ostream& out, std::ostream& err);
int PruneCommand(const Args& args, std::ostream& out, std::ostream& err);
int StatusCommand(const Args& args, std::ostream& out, std::ostream& err);
int KeygenCommand(const Args& args, std::ostream& out, std::ostream& err);
int SignCommand(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace zx::tool
