/*
 * Splits a command's arguments into positionals, valued options, flags and a file list, then gives
 * the commands typed readers for the options they share. ParseCommandLine has to run first, since
 * the readers look only at the CommandLine it fills. Most readers return false and leave a message
 * in error, which the caller hands to UsageError for the exit status. ParsePackageArgs chains
 * these steps for commands that work on one package.
 */
#include "command_line.h"

#include <algorithm>

#include "code_page_option.h"
#include "ecdsa_p256.h"
#include "manifest_key.h"
#include "signature_report.h"

namespace zx::tool {
namespace {

bool Contains(const std::vector<std::string_view>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::string* CommandLine::value(std::string_view name) const {
  const auto it = values.find(name);
  return it == values.end() ? nullptr : &it->second;
}

bool ParseCommandLine(const Args& args, const OptionTable& options, CommandLine& line, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "--" and words with a single dash count as positionals, except "-h", which is stored
    // as "--help" so that callers test one name.
    if (arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "--") {
      if (arg == "-h") {
        line.flags.insert("--help");
        continue;
      }
      line.positionals.push_back(arg);
      continue;
    }
    const std::size_t equals = arg.find('=');
    // Without '=' the position is npos and substr takes the whole argument. With it the first '='
    // splits, so "--store=a=b" gives the name "--store" and the value "a=b".
    const std::string name = arg.substr(0, equals);
    if (name == "--files" && options.fileList && equals == std::string::npos) {
      if (line.files) return error = "--files given twice", false;
      line.files.emplace();
      // The names run up to the next option, so "--files a b --version 3" works.
      while (i + 1 < args.size() && args[i + 1].compare(0, 2, "--") != 0) line.files->push_back(args[++i]);
      if (line.files->empty()) return error = "--files needs at least one name", false;
      continue;
    }
    if ((name == "--help" || Contains(options.flags, name)) && equals == std::string::npos) {
      line.flags.insert(name);
      continue;
    }
    if (!Contains(options.valued, name)) return error = "unknown option " + name, false;
    // A repeated option is an error rather than the last one winning; a repeated flag is harmless
    // because flags are a set.
    if (line.values.count(name) != 0) return error = name + " given twice", false;
    if (equals != std::string::npos) {
      line.values[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as it stands, even when it begins with a dash.
      line.values[name] = args[++i];
    } else {
      return error = name + " needs a value", false;
    }
  }
  return true;
}

bool ParseKey(std::string_view text, std::array<std::uint8_t, 16>& key) {
  if (text.size() != 2 * key.size()) return false;
  std::array<std::uint8_t, 16> parsed{};
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The first digit is the high half of the byte: "a3" gives 10 and 3, so 10 << 4 | 3 = 163.
    parsed[i] = std::uint8_t(high << 4 | low);
  }
  // Assigned only after the last digit has passed, so a bad text leaves the caller's key as it
  // was.
  key = parsed;
  return true;
}

bool KeyOption(const CommandLine& line, std::array<std::uint8_t, 16>& key, std::string& error) {
  const std::string* text = line.value("--key");
  if (text == nullptr) {
    key = kBuildManifestKey;
    return true;
  }
  if (ParseKey(*text, key)) return true;
  error = "--key needs 32 hexadecimal digits, got \"" + *text + "\"";
  return false;
}

bool VersionOption(const CommandLine& line, std::uint32_t& version, std::string& error) {
  const std::string* text = line.value("--version");
  if (text == nullptr) return error = "--version V is required", false;
  if (ParseVersion(*text, version)) return true;
  error = "--version needs an unsigned decimal number up to 4294967295, got \"" + *text + "\"";
  return false;
}

int UsageError(std::ostream& err, std::string_view command, std::string_view message) {
  err << "zandorex-tool " << command << ": " << message << "\n"
      << "Try 'zandorex-tool " << command << " --help'.\n";
  return kExitUsage;
}

std::optional<int> ParsePackageArgs(const Args& args, const PackageCommandUsage& usage, std::ostream& out,
                                    std::ostream& err, PackageArgs& parsed) {
  std::string error;
  if (!ParseCommandLine(args, usage.options, parsed.line, error)) return UsageError(err, usage.name, error);
  // Help is answered before the positional and --version are required, so "--help" works on its
  // own.
  if (parsed.line.has("--help")) return WriteHelp(out, usage.name, usage.help);
  if (parsed.line.positionals.size() != 1) {
    return UsageError(err, usage.name, "needs exactly one " + std::string(usage.positional));
  }
  // The first failure stops the chain, and its message is the one reported. The code page comes
  // after the count check because it needs positionals[0], which it may rewrite in place; commands
  // must use that converted path.
  if (!VersionOption(parsed.line, parsed.version, error) || !KeyOption(parsed.line, parsed.keyConstant, error) ||
      !ApplyCodePageOption(parsed.line, parsed.line.positionals[0], error)) {
    return UsageError(err, usage.name, error);
  }
  return std::nullopt;
}

bool StoreOption(const CommandLine& line, std::string& store, std::string& error) {
  if (const std::string* dir = line.value("--store")) {
    if (dir->empty()) return error = "--store needs a folder", false;
    store = FolderWithSeparator(*dir);
    return true;
  }
  // An empty default means that there is no user store, and only then does the option become
  // required.
  store = DefaultStoreDirectory();
  if (!store.empty()) return true;
#ifdef _WIN32
  error = "the user has no kernel store (no usable application-data folder); give --store DIR";
#else
  error = "--store DIR is required: this build has no user kernel store";
#endif
  return false;
}

bool PublicKeyOption(const CommandLine& line, std::optional<PackageSigning>& signing, std::string& source,
                     std::string& error) {
  // Cleared first, so that an empty signing on a true return means that there is no key to check
  // with; source is then left unset.
  signing.reset();
  const std::string* path = line.value("--public-key");
  if (path == nullptr) {
    if (const PackageSigning* builtIn = BuiltInPackageSigning()) {
      signing = *builtIn;
      source = "this build's key";
    }
    return true;
  }
  std::vector<std::uint8_t> bytes;
  PackagePublicKey key{};
  if (!ReadWholeFile(*path, bytes)) return error = "--public-key: cannot read " + *path, false;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The parser's own message is in error, and the longer text is built from it before it is
  // overwritten.
  if (!ParsePublicKeyPem(text, key, error)) return error = "--public-key " + *path + ": " + error, false;
  signing = PackageSigning{key, &VerifyEcdsaP256};
  source = *path;
  return true;
}

}  // namespace zx::tool
