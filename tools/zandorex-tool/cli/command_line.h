// Command-line parsing from a command's declaration: options as "--name value" or "--name=value",
// flags, positional arguments, a list of names up to the next option, and "--", after which every
// argument is positional. The usage line and --help are made from the same declaration.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_row.h"
#include "package_signature.h"

namespace zx::tool {

// Declared once for every command, or for every command of a need.
inline constexpr OptionRow kJsonOption{"--json", "", "print one JSON object instead of text"};
inline constexpr OptionRow kStoreOption{"--store", "DIR",
                                         "the kernel store (default on Windows: the user's, as the library finds it)"};
inline constexpr OptionRow kCodePageOption{
    "--code-page", "N",
    "the clients' ANSI code page (Linux): 932, 936, 949, 950 or 1250-1258;\n"
    "names are converted to it from UTF-8 with iconv. On Windows names are in this\n"
    "system's code page, and only that number is accepted."};
// The checks of the values the commands share.
bool CheckVersion(std::string_view name, std::string_view value, std::string& error);      // 0 to 4294967295
bool CheckVersionWord(std::string_view name, std::string_view value, std::string& error);  // 0 to 65535
bool CheckKey(std::string_view name, std::string_view value, std::string& error);          // 32 hex digits
inline constexpr OptionRow kKeyOption{"--key", "HEX32", "manifest key constant (default: this build's key)",
                                       OptionUse::Optional, CheckKey};
inline constexpr OptionRow kVersionOption{"--version", "V", "the package version, unsigned decimal",
                                           OptionUse::Required, CheckVersion};

// The installed kernel's version word is 16 bits wide.
inline constexpr std::uint32_t kMaxVersionWord = 0xFFFF;

struct CommandLine {
  std::vector<std::string> positionals;
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;
  std::map<std::string, std::vector<std::string>, std::less<>> lists;

  bool has(std::string_view flag) const { return flags.count(flag) != 0; }
  const std::string* value(std::string_view name) const;
  const std::vector<std::string>* list(std::string_view name) const;
};

// Every option a command takes: its declared ones, then those of its needs, then --json.
std::vector<OptionRow> OptionsOf(const CommandRow& command);

// False, with a message, for an unknown or repeated option, a missing value, another number of
// positional arguments, a value its check refuses, a missing required option, or not exactly one
// of the alternatives. --help and -h are flags of every command; with
// --help the required options are not asked for.
bool ParseCommandLine(const Args& args, const CommandRow& command, CommandLine& line, std::string& error);

// Whether args ask for a JSON report, before they are parsed: a --json before any "--".
bool AsksForJson(const Args& args);

// "NAME ARGS..." after "zandorex-tool ", on one line.
std::string UsageLine(const CommandRow& command);
// usage after prefix, wrapped before a bracket or parenthesis so that no group is split; the lines
// that follow start under the first argument.
std::string WrappedUsage(std::string_view prefix, std::string_view usage);
// The whole --help of a command: usage, description, one line per option, epilogue.
std::string HelpText(const CommandRow& command);

// Writes "zandorex-tool COMMAND: message" and a pointer to --help; gives kExitUsage.
int UsageError(std::ostream& err, std::string_view command, std::string_view message);

// 32 hexadecimal digits, the 16 key bytes in order.
bool ParseKey(std::string_view text, std::array<std::uint8_t, 16>& key);

// The manifest key constant: --key when given, the build's key otherwise.
bool KeyOption(const CommandLine& line, std::array<std::uint8_t, 16>& key, std::string& error);
// The required --version.
bool VersionOption(const CommandLine& line, std::uint32_t& version, std::string& error);

// The key signatures are checked with: --public-key PUB.pem when given, this build's own key
// otherwise, none (signing stays empty) in an unsigned build without the option. source says which.
bool PublicKeyOption(const CommandLine& line, std::optional<PackageSigning>& signing, std::string& source,
                     std::string& error);

}  // namespace zx::tool
