// The tool's machine-readable reports (--json): one JSON object per run, written member by member.
// Every report opens with "schema" (kReportSchema), "command", "ok" and "exit"; a failed command
// adds "error", the message its text form writes to standard error. The README documents the
// members of each command.
#pragma once
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"

namespace zx::tool {

// Raised when a member is added, renamed or changes its meaning in a way a reader would notice.
inline constexpr int kReportSchema = 1;

// Appends members and elements in order; Open* and Close nest objects and arrays. A name is given
// inside objects and left empty inside arrays.
struct JsonWriter {
  std::string text;
  std::string closers;      // the bracket that ends each open container, innermost last
  std::vector<bool> empty;  // per open container: nothing written in it yet

  JsonWriter& OpenObject(std::string_view name = {});
  JsonWriter& OpenArray(std::string_view name = {});
  JsonWriter& Close();
  JsonWriter& String(std::string_view name, std::string_view value);
  JsonWriter& Number(std::string_view name, std::int64_t value);
  JsonWriter& Bool(std::string_view name, bool value);
  JsonWriter& Null(std::string_view name);

 private:
  void Key(std::string_view name);
};

// The stable "reason" codes of failures that are not a package's verdict (those are VerdictReason's).
inline constexpr char kReasonUsage[] = "usage";
inline constexpr char kReasonStoreLocked[] = "store-locked";
inline constexpr char kReasonNoHost[] = "no-host";

// The members every report opens with, in an opened top-level object.
void ReportHeader(JsonWriter& json, std::string_view command, int exitStatus);

// How a command's report comes about in JSON mode.
enum class JsonReport {
  Own,       // the command writes its report; when it wrote nothing (a usage error, a failure
             // before its report), RunJsonCommand writes one with "error" in its place
  Messages,  // the command writes text lines; they become the report's "messages"
};

// reason: the stable code of a failure, which the command may set (Reasons below).
using CommandFunction = std::function<int(std::ostream& out, std::ostream& err, std::string& reason)>;

// Runs one command for RunTool in JSON mode. Standard error keeps the text messages either way. A
// failure carries "reason" when the command gave one; bad usage carries "reason": "usage" and the
// command's usage line.
int RunJsonCommand(const CommandFunction& command, std::string_view name, JsonReport kind, std::string_view usage,
                   std::ostream& out, std::ostream& err);

}  // namespace zx::tool
