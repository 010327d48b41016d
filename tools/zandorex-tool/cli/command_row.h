// A command as the tool declares it, once: its positional arguments, its options (name, argument,
// help line), its needs and its help. Parsing, the usage line, --help, the bad-usage message and
// its JSON form are all made from this declaration, and dispatch acts on the needs.
#pragma once
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report_json.h"

namespace zx::tool {

using Args = std::vector<std::string>;

struct Invocation;
using CommandRun = int (*)(const Invocation&, std::ostream&, std::ostream&);

// What a command needs beyond its arguments; dispatch provides each before the command runs.
enum Needs : unsigned {
  kNeedsNothing = 0,
  kNeedsStore = 1u << 0,      // works on a kernel store: --store DIR, or the user's
  kNeedsStoreLock = 1u << 1,  // changes the store: dispatch holds its .lock for the whole command
  kNeedsCodePage = 1u << 2,   // package names: --code-page N, the first positional converted into it
  kMayLackStore = 1u << 3,    // with kNeedsStore: a Windows user without a store is a result, not an error
};

enum class OptionUse {
  Optional,     // [--name ARG]
  Required,     // --name ARG
  Alternative,  // exactly one of the command's alternatives: (--a A | --b B)
  ReadsOnly,    // an optional flag under which a store-changing command changes nothing: no lock
};

// Checks an option's value (or a positional argument) as it is parsed, so that bad usage is answered
// before any need is met: false with the message.
using ValueCheck = bool (*)(std::string_view name, std::string_view value, std::string& error);

// One option. An empty argument makes a flag; an argument ending in "..." takes names up to the
// next option. help may hold '\n' for its continuation lines.
struct OptionRow {
  std::string_view name;
  std::string_view argument;
  std::string_view help;
  OptionUse use = OptionUse::Optional;
  ValueCheck check = nullptr;
};

struct CommandRow {
  std::string_view name;
  CommandRun run;
  unsigned needs;
  JsonReport json;
  std::string_view positional;   // as the usage line shows it: "DIR", "V", "" for none
  std::string_view positionalError;  // the usage error for another count: "needs exactly one package folder DIR"
  ValueCheck positionalCheck;
  std::span<const OptionRow> options;  // --json, --help and the options of the needs come with every command
  std::string_view summary;      // one line for the overview
  std::string_view description;  // --help before the options
  std::string_view epilogue;     // --help after the options: notes, then "Exit status: ..."
};

}  // namespace zx::tool
