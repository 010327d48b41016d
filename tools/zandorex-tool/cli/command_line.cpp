/*
 * Checks arguments against a command's declared rows and renders the same rows as usage and help
 * text. OptionsOf joins the shared options to the command's own; the parser, the usage line and
 * the help all start from that joined list, so an option added there is accepted and documented
 * together. Parsing first scans the arguments into the CommandLine's containers, then judges what
 * was collected. The option helpers at the end read a filled CommandLine, so they come after a
 * successful parse. Failures are returned as false with the message in error.
 */
#include "command_line.h"

#include <algorithm>

#include "ecdsa_p256.h"
#include "manifest_key.h"
#include "signature_report.h"
#include "store_files.h"
#include "store_names.h"

namespace zx::tool {
namespace {

constexpr std::size_t kHelpWidth = 100;    // the help texts' widest line, as a terminal shows it whole
constexpr std::size_t kHelpColumn = 16;    // where an option's help line starts
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kListMark = "...";

// The size test keeps the subtraction from wrapping for an argument as short as "V". It is strict,
// so a bare "..." is an ordinary one-value argument.
bool IsList(const OptionRow& o) {
  return o.argument.size() > kListMark.size() && o.argument.substr(o.argument.size() - kListMark.size()) == kListMark;
}

// "--" alone is too short to count, and so are single-dash words: "-5" is a positional or a name
// in a list.
bool LooksLikeOption(std::string_view arg) { return arg.size() > 2 && arg.substr(0, 2) == "--"; }

// The result points into options, so that vector must outlive it and stay unchanged. Names match
// whole; abbreviations are not accepted.
const OptionRow* Find(const std::vector<OptionRow>& options, std::string_view name) {
  for (const OptionRow& o : options) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

std::string Label(const OptionRow& o) {
  return o.argument.empty() ? std::string(o.name) : std::string(o.name) + " " + std::string(o.argument);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Null means the option was not given, while "--key=" gives a pointer to an empty string. The
// pointer refers into the map and lives no longer than this CommandLine.
const std::string* CommandLine::value(std::string_view name) const {
  const auto it = values.find(name);
  return it == values.end() ? nullptr : &it->second;
}

const std::vector<std::string>* CommandLine::list(std::string_view name) const {
  const auto it = lists.find(name);
  return it == lists.end() ? nullptr : &it->second;
}

// The order here is the order of the help lines and of the value checks. --help is not in the
// list; the parser handles it by itself.
std::vector<OptionRow> OptionsOf(const CommandRow& command) {
  std::vector<OptionRow> options(command.options.begin(), command.options.end());
  if ((command.needs & kNeedsStore) != 0) options.push_back(kStoreOption);
  if ((command.needs & kNeedsCodePage) != 0) options.push_back(kCodePageOption);
  options.push_back(kJsonOption);
  return options;
}

// Only the exact word counts: "--json=1" gives false here, and the parser refuses it because a
// flag takes no value.
bool AsksForJson(const Args& args) {
  for (const std::string& arg : args) {
    if (arg == kEndOfOptions) return false;
    if (arg == kJsonOption.name) return true;
  }
  return false;
}

// line is added to, not cleared, so callers pass a fresh one; after a failure it may be partly
// filled.
bool ParseCommandLine(const Args& args, const CommandRow& command, CommandLine& line, std::string& error) {
  const std::vector<OptionRow> options = OptionsOf(command);
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || !LooksLikeOption(arg)) {
      if (!optionsEnded && arg == kEndOfOptions) {
        optionsEnded = true;
      } else if (!optionsEnded && arg == "-h") {
        line.flags.insert("--help");
      } else {
        line.positionals.push_back(arg);
      }
      continue;
    }
    // Without '=' equals is npos and substr takes the whole argument. Only the first '=' splits:
    // "--store=a=b" has the value "a=b".
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // This stands before the lookup and the repeat test, so --help may be repeated. "--help=x"
    // falls through and is reported as an unknown option.
    if (name == "--help" && equals == std::string::npos) {
      line.flags.insert(name);
      continue;
    }
    const OptionRow* option = Find(options, name);
    // The comma stores the message first and then makes the returned value false; the other error
    // returns work the same way.
    if (option == nullptr) return error = "unknown option " + name, false;
    if (line.values.count(name) != 0 || line.flags.count(name) != 0 || line.lists.count(name) != 0) {
      return error = name + " given twice", false;
    }
    if (option->argument.empty()) {
      if (equals != std::string::npos) return error = name + " takes no value", false;
      line.flags.insert(name);
    } else if (IsList(*option)) {
      if (equals != std::string::npos) return error = name + " takes its names as separate arguments", false;
      // For "--files a b --version 3" the inner loop leaves i on "b", and the outer ++i moves on
      // to "--version". A "--" ends the names but is not consumed, so the outer loop still sees
      // it.
      std::vector<std::string>& names = line.lists[name];
      // The names run up to the next option, so "--files a b --version 3" works.
      while (i + 1 < args.size() && !LooksLikeOption(args[i + 1]) && args[i + 1] != kEndOfOptions) {
        names.push_back(args[++i]);
      }
      if (names.empty()) return error = name + " needs at least one name", false;
    } else if (equals != std::string::npos) {
      line.values[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like, so a value may begin with dashes.
      line.values[name] = args[++i];
    } else {
      return error = name + " needs a value", false;
    }
  }
  // Errors found by the scan above still win over --help. Values are unchecked on this return, so
  // callers test for --help before using them.
  if (line.has("--help")) return true;
  // Checks run in declaration order, not in the order typed. Flags and lists are not in values, so
  // a check on such a row is not called.
  for (const OptionRow& o : options) {
    if (const std::string* v = line.value(o.name); v != nullptr && o.check != nullptr && !o.check(o.name, *v, error)) {
      return false;
    }
  }
  if (line.positionals.size() != (command.positional.empty() ? 0u : 1u)) return error = command.positionalError, false;
  if (command.positionalCheck != nullptr) {
    for (const std::string& p : line.positionals) {
      if (!command.positionalCheck(command.positional, p, error)) return false;
    }
  }
  std::vector<const OptionRow*> alternatives;
  std::size_t given = 0;
  for (const OptionRow& o : options) {
    const bool present = line.values.count(o.name) != 0 || line.flags.count(o.name) != 0 || line.lists.count(o.name) != 0;
    if (o.use == OptionUse::Required && !present) return error = Label(o) + " is required", false;
    if (o.use == OptionUse::Alternative) {
      alternatives.push_back(&o);
      given += present ? 1 : 0;
    }
  }
  if (!alternatives.empty() && given != 1) {
    error = "give exactly one of ";
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      // Two labels give "A and B", three give "A, B and C".
      if (i != 0) error += i + 1 == alternatives.size() ? " and " : ", ";
      error += Label(*alternatives[i]);
    }
    return false;
  }
  return true;
}

// Repeated passes over the rows fix the order: positional, required, alternatives, optional, as in
// "NAME DIR --version V (--a A | --b B) [--json]". WrappedUsage relies on the blank before each
// bracket.
std::string UsageLine(const CommandRow& command) {
  std::string text(command.name);
  const auto add = [&text](std::string_view before, const std::string& label, std::string_view after) {
    text.append(before).append(label).append(after);
  };
  if (!command.positional.empty()) add(" ", std::string(command.positional), "");
  const std::vector<OptionRow> options = OptionsOf(command);
  for (const OptionRow& o : options) {
    if (o.use == OptionUse::Required) add(" ", Label(o), "");
  }
  bool groupOpen = false;
  for (const OptionRow& o : options) {
    if (o.use != OptionUse::Alternative) continue;
    add(groupOpen ? " | " : " (", Label(o), "");
    groupOpen = true;
  }
  if (groupOpen) text += ')';
  for (const OptionRow& o : options) {
    if (o.use == OptionUse::Optional || o.use == OptionUse::ReadsOnly) add(" [", Label(o), "]");
  }
  return text;
}

std::string WrappedUsage(std::string_view prefix, std::string_view usage) {
  // For "Usage: zandorex-tool " (21) and "explain ..." the indent is 21 + 7 + 1 = 29, the column
  // of the first argument.
  const std::size_t indent = prefix.size() + usage.find(' ') + 1;
  std::string text(prefix);
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < usage.size();) {
    // A piece runs to the next blank that a '[' or '(' follows, so blanks inside a group do not
    // split it. Each piece after the first keeps its leading blank.
    std::size_t next = usage.find(' ', at + 1);
    while (next != std::string_view::npos && next + 1 < usage.size() && usage[next + 1] != '[' &&
           usage[next + 1] != '(') {
      next = usage.find(' ', next + 1);
    }
    const std::string_view piece = usage.substr(at, next == std::string_view::npos ? next : next - at);
    // At 95 columns, " [--json]" would make 104, so it moves to a new line; exactly 100 still
    // fits. The first piece is not moved, however long it is.
    if (text.size() - lineStart + piece.size() > kHelpWidth && at != 0) {
      text += '\n';
      lineStart = text.size();
      text.append(indent, ' ');
      text += piece.substr(1);  // the blank before the group
    } else {
      text += piece;
    }
    if (next == std::string_view::npos) break;
    at = next;
  }
  return text + "\n";
}

std::string HelpText(const CommandRow& command) {
  std::string text = WrappedUsage("Usage: zandorex-tool ", UsageLine(command)) + "\n";
  text += command.description;
  text += "\n";
  for (const OptionRow& o : OptionsOf(command)) {
    std::string label = "  " + Label(o);
    // "  --key HEX32" is 13 wide and gets 3 blanks. "  --code-page N" is 15 wide, too close to
    // column 16, so it gets the minimum of 2 and its help starts one column late.
    label.append(label.size() + 2 <= kHelpColumn ? kHelpColumn - label.size() : 2, ' ');
    text += label;
    for (std::size_t at = 0;;) {
      const std::size_t end = o.help.find('\n', at);
      text += o.help.substr(at, end == std::string_view::npos ? end : end - at);
      text += "\n";
      if (end == std::string_view::npos) break;
      text.append(kHelpColumn, ' ');
      at = end + 1;
    }
  }
  text += "\n";
  text += command.epilogue;
  return text;
}

int UsageError(std::ostream& err, std::string_view command, std::string_view message) {
  err << "zandorex-tool " << command << ": " << message << "\n"
      << "Try 'zandorex-tool " << command << " --help'.\n";
  return kExitUsage;
}

bool ParseKey(std::string_view text, std::array<std::uint8_t, 16>& key) {
  if (text.size() != 2 * key.size()) return false;
  // Decoding goes into a local array so that key is unchanged when a later digit is bad. "a5"
  // becomes 10 << 4 | 5 = 165.
  std::array<std::uint8_t, 16> parsed{};
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = std::uint8_t(high << 4 | low);
  }
  key = parsed;
  return true;
}

bool CheckVersion(std::string_view name, std::string_view value, std::string& error) {
  // The number is discarded; VersionOption parses the text again when the command needs it.
  std::uint32_t version = 0;
  if (ParseVersion(value, version)) return true;
  error = std::string(name) + " needs an unsigned decimal number up to 4294967295, got \"" + std::string(value) + "\"";
  return false;
}

bool CheckVersionWord(std::string_view name, std::string_view value, std::string& error) {
  std::uint32_t word = 0;
  if (ParseVersion(value, word) && word <= kMaxVersionWord) return true;
  error = std::string(name) + " needs a version word from 0 to 65535, got \"" + std::string(value) + "\"";
  return false;
}

bool CheckKey(std::string_view name, std::string_view value, std::string& error) {
  std::array<std::uint8_t, 16> key{};
  if (ParseKey(value, key)) return true;
  error = std::string(name) + " needs 32 hexadecimal digits, got \"" + std::string(value) + "\"";
  return false;
}

// A malformed --key is an error and does not fall back to the build's key.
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

// source is set only when signing is, so callers look at signing first.
bool PublicKeyOption(const CommandLine& line, std::optional<PackageSigning>& signing, std::string& source,
                     std::string& error) {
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
  // The right-hand side is built in full before the assignment, so the parser's message in error
  // can be part of the new one.
  if (!ParsePublicKeyPem(text, key, error)) return error = "--public-key " + *path + ": " + error, false;
  signing = PackageSigning{key, &VerifyEcdsaP256};
  source = *path;
  return true;
}

}  // namespace zx::tool
