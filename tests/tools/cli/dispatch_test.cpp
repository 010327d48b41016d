// What dispatch gives every row of the command table alike: help, --json, "--", and the options
// each command declares.
#include <gtest/gtest.h>

#include <string>

#include "command_line.h"
#include "json_value.h"
#include "tool_run.h"

namespace zx {
namespace {

using test::JsonReader;
using test::JsonValue;
using test::RunToolLine;

TEST(ToolDispatch, EveryCommandTakesHelpJsonAndTheEndOfOptions) {
  for (const tool::CommandRow* row : tool::CommandTable()) {
    const std::string name(row->name);
    SCOPED_TRACE(name);
    // "help CMD" is "CMD --help".
    const auto help = RunToolLine({name, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: zandorex-tool " + name + " ", 0), 0u) << help.out;
    const auto asked = RunToolLine({"help", name});
    EXPECT_EQ(asked.code, 0);
    EXPECT_EQ(asked.out, help.out);

    // Bad usage in JSON: the message of the text form, a reason and the usage line.
    const auto bad = RunToolLine({name, "--json", "--no-such-option"});
    EXPECT_EQ(bad.code, tool::kExitUsage);
    JsonValue report;
    ASSERT_TRUE(JsonReader(bad.out).ReadDocument(report)) << bad.out;
    ASSERT_NE(report.find("reason"), nullptr) << bad.out;
    EXPECT_EQ(report.find("reason")->text, "usage");
    EXPECT_EQ(report.find("usage")->text, tool::UsageLine(*row));
    EXPECT_EQ(report.find("error")->text + "\n", bad.err);
    EXPECT_NE(bad.err.find("unknown option --no-such-option"), std::string::npos) << bad.err;

    // After "--" nothing is an option, --json included.
    const auto ended = RunToolLine({name, "--", "--json"});
    EXPECT_NE(ended.code, tool::kExitOk);
    EXPECT_EQ(ended.out.find('{'), std::string::npos) << ended.out;

    // Every option the command declares is one it parses.
    for (const tool::OptionRow& option : tool::OptionsOf(*row)) {
      tool::Args args{name, std::string(option.name)};
      if (!option.argument.empty()) args.push_back("1");
      args.push_back("--help");
      const auto r = RunToolLine(args);
      EXPECT_EQ(r.code, 0) << option.name << ": " << r.err;
    }
  }
}

}  // namespace
}  // namespace zx
