// Command-line parsing shared by the commands: options as "--name value" or "--name=value",
// flags, positional arguments, and the list after "--files".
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

#include "package_signature.h"
#include "store_files.h"  // FolderWithSeparator
#include "store_names.h"  // ParseVersion
#include "tool.h"

namespace zx::tool {

struct OptionTable {
  std::vector<std::string_view> valued;  // options that take one value
  std::vector<std::string_view> flags;   // options without a value ("--help" is always one)
  bool fileList = false;                 // accepts "--files NAME..."
};

struct CommandLine {
  std::vector<std::string> positionals;
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;
  std::optional<std::vector<std::string>> files;

  bool has(std::string_view flag) const { return flags.count(flag) != 0; }
  const std::string* value(std::string_view name) const;
};

// False, with a message, for an unknown or repeated option or a missing value.
bool ParseCommandLine(const Args& args, const OptionTable& options, CommandLine& line, std::string& error);

// 32 hexadecimal digits, the 16 key bytes in order.
bool ParseKey(std::string_view text, std::array<std::uint8_t, 16>& key);

// The manifest key constant: --key when given, the build's key otherwise.
bool KeyOption(const CommandLine& line, std::array<std::uint8_t, 16>& key, std::string& error);
// The required --version.
bool VersionOption(const CommandLine& line, std::uint32_t& version, std::string& error);

// Writes "zandorex-tool COMMAND: message" and a pointer to --help; gives kExitUsage.
int UsageError(std::ostream& err, std::string_view command, std::string_view message);

// The opening shared by the commands that work on one package file or folder: the options parsed,
// --help answered, exactly one positional argument, the required --version and the optional --key.
struct PackageCommandUsage {
  std::string_view name;        // as the usage errors name the command
  OptionTable options;
  std::string_view positional;  // what the one positional argument is: "needs exactly one <positional>"
  std::string_view help;
};
struct PackageArgs {
  CommandLine line;
  std::uint32_t version = 0;
  std::array<std::uint8_t, 16> keyConstant{};
};
// Empty when the command goes on with parsed; otherwise the exit status it ends with now, after
// its help or a usage error was written.
std::optional<int> ParsePackageArgs(const Args& args, const PackageCommandUsage& usage, std::ostream& out,
                                    std::ostream& err, PackageArgs& parsed);

// --store DIR, or the user's store where the build has one. False with a usage message otherwise.
bool StoreOption(const CommandLine& line, std::string& store, std::string& error);

// The key signatures are checked with: --public-key PUB.pem when given, this build's own key
// otherwise, none (signing stays empty) in an unsigned build without the option. source says which.
bool PublicKeyOption(const CommandLine& line, std::optional<PackageSigning>& signing, std::string& source,
                     std::string& error);

}  // namespace zx::tool
