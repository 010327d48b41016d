// Parsing, usage lines and help as the command declarations make them.
#include <gtest/gtest.h>

#include <string>

#include "command_line.h"
#include "tool_run.h"

namespace zx {
namespace {

using test::RunToolLine;

TEST(ToolCommandLine, BadUsageExitsTwoWithAMessageOnStandardError) {
  struct Row {
    int n;
    tool::Args args;
    const char* message;
  };
  const Row rows[] = {
      {1, {}, "Usage: zandorex-tool COMMAND"},
      {2, {"unpack"}, "unknown command 'unpack'"},
      {3, {"pack"}, "needs exactly one package folder"},
      {4, {"pack", "d"}, "--version V is required"},
      {5, {"pack", "d", "--version"}, "--version needs a value"},
      {6, {"pack", "d", "--version", "12a"}, "unsigned decimal"},
      {7, {"pack", "d", "--version", "-1"}, "unsigned decimal"},
      {8, {"pack", "d", "--version", "4294967296"}, "unsigned decimal"},
      {9, {"pack", "d", "--version", "1", "--key", "0011"}, "--key needs 32 hexadecimal digits"},
      {10, {"pack", "d", "--version", "1", "--key", "0011223344556677889900aabbccddzz"}, "32 hexadecimal"},
      {11, {"pack", "d", "--version", "1", "--files"}, "--files needs at least one name"},
      {12, {"pack", "d", "--version", "1", "--version", "2"}, "--version given twice"},
      {13, {"inspect", "f", "--version", "1", "--files", "x"}, "unknown option --files"},
      {14, {"verify", "d", "e", "--version", "1"}, "needs exactly one package folder"},
      {15, {"prune", "--force"}, "unknown option --force"},
      {16, {"explain", "--host"}, "explain"},
  };
  for (const Row& row : rows) {
    const auto r = RunToolLine(row.args);
    EXPECT_EQ(r.code, 2) << row.n;
    EXPECT_EQ(r.out, "") << row.n;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << row.n << ": " << r.err;
  }
  for (const char* command : {"pack", "inspect", "verify", "explain"}) {
    const auto r = RunToolLine({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    EXPECT_EQ(r.out.rfind(std::string("Usage: zandorex-tool ") + command, 0), 0u) << r.out;
  }
  EXPECT_EQ(RunToolLine({"--help"}).code, 0);
  EXPECT_EQ(RunToolLine({"pack", "d", "--version=4294967295", "--help"}).code, 0);
}

// One declaration with every kind of option: the usage line, the help and the parse all follow it.
constexpr tool::OptionRow kSampleOptions[] = {
    {"--version", "V", "the version", tool::OptionUse::Required, tool::CheckVersion},
    {"--host", "EXE", "the host", tool::OptionUse::Alternative},
    {"--origin", "N", "the word", tool::OptionUse::Alternative, tool::CheckVersionWord},
    {"--names", "NAME...", "some names"},
    {"--dry-run", "", "change nothing\nat all", tool::OptionUse::ReadsOnly},
};
constexpr tool::CommandRow kSample{"sample", nullptr, tool::kNeedsStore, tool::JsonReport::Messages, "DIR",
                                    "needs exactly one folder DIR", nullptr, kSampleOptions, "a sample",
                                    "Does nothing.\n", "Exit status: 0.\n"};

TEST(ToolDeclarations, UsageHelpAndParsingComeFromOneDeclaration) {
  EXPECT_EQ(tool::UsageLine(kSample),
            "sample DIR --version V (--host EXE | --origin N) [--names NAME...] [--dry-run] [--store DIR] [--json]");
  EXPECT_EQ(tool::HelpText(kSample),
            "Usage: zandorex-tool sample DIR --version V (--host EXE | --origin N) [--names NAME...] [--dry-run]\n"
            "                            [--store DIR] [--json]\n"
            "\n"
            "Does nothing.\n"
            "\n"
            "  --version V   the version\n"
            "  --host EXE    the host\n"
            "  --origin N    the word\n"
            "  --names NAME...  some names\n"
            "  --dry-run     change nothing\n"
            "                at all\n"
            "  --store DIR   the kernel store (default on Windows: the user's, as the library finds it)\n"
            "  --json        print one JSON object instead of text\n"
            "\n"
            "Exit status: 0.\n");

  struct Row {
    int n;
    tool::Args args;
    const char* error;  // "" when the line parses
  };
  const Row rows[] = {
      {1, {"d", "--version", "1", "--host", "h", "--names", "a", "b", "--dry-run", "--json"}, ""},
      {2, {"d", "--version=1", "--origin=65535", "--store", "s"}, ""},
      {3, {"--version", "1", "--host", "h", "--", "--names"}, ""},  // "--" makes the rest positional
      {4, {"d", "--version", "1"}, "give exactly one of --host EXE and --origin N"},
      {5, {"d", "--version", "1", "--host", "h", "--origin", "3"}, "give exactly one of --host EXE and --origin N"},
      {6, {"d", "--host", "h"}, "--version V is required"},
      {7, {"d", "--version", "1", "--origin", "65536"}, "--origin needs a version word from 0 to 65535, got \"65536\""},
      {8, {"d", "e", "--version", "1", "--host", "h"}, "needs exactly one folder DIR"},
      {9, {"d", "--version", "1", "--host", "h", "--dry-run=yes"}, "--dry-run takes no value"},
      {10, {"d", "--version", "1", "--host", "h", "--names"}, "--names needs at least one name"},
      {11, {"d", "--version", "1", "--host", "h", "--", "--json", "x"}, "needs exactly one folder DIR"},
      {12, {"d", "--version", "1", "--host", "h", "--code-page", "932"}, "unknown option --code-page"},
      {13, {"--help"}, ""},  // nothing else is asked of a line that asks for help
  };
  for (const Row& row : rows) {
    tool::CommandLine line;
    std::string error;
    EXPECT_EQ(tool::ParseCommandLine(row.args, kSample, line, error), row.error[0] == '\0') << row.n << ": " << error;
    EXPECT_EQ(error, row.error) << row.n;
  }
  tool::CommandLine line;
  std::string error;
  ASSERT_TRUE(tool::ParseCommandLine({"--version", "1", "--names", "a", "b", "--host", "h", "--", "--json"}, kSample,
                                     line, error));
  EXPECT_EQ(line.positionals, std::vector<std::string>{"--json"});
  EXPECT_EQ(*line.list("--names"), (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(line.has("--json"));
}

}  // namespace
}  // namespace zx
