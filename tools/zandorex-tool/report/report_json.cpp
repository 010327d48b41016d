#include "report_json.h"

#include <sstream>

#include "report_text.h"

namespace zx::tool {

// The first item in a container only clears its empty mark; later ones get a comma first, so a=1
// then b=2 gives {"a":1,"b":2}. The outermost object has no container around it and gets no comma.
void JsonWriter::Key(std::string_view name) {
  if (!empty.empty()) {
    if (!empty.back()) text += ',';
    empty.back() = false;
  }
  if (!name.empty()) text += JsonString(name) + ':';
}

JsonWriter& JsonWriter::OpenObject(std::string_view name) {
  Key(name);
  text += '{';
  closers += '}';
  empty.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::OpenArray(std::string_view name) {
  Key(name);
  text += '[';
  closers += ']';
  empty.push_back(true);
  return *this;
}

// Needs an open container: back and pop_back on an empty closers are undefined behaviour.
JsonWriter& JsonWriter::Close() {
  text += closers.back();
  closers.pop_back();
  empty.pop_back();
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view name, std::string_view value) {
  Key(name);
  text += JsonString(value);
  return *this;
}

JsonWriter& JsonWriter::Number(std::string_view name, std::int64_t value) {
  Key(name);
  text += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view name, bool value) {
  Key(name);
  text += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null(std::string_view name) {
  Key(name);
  text += "null";
  return *this;
}

void ReportHeader(JsonWriter& json, std::string_view command, int exitStatus) {
  json.Number("schema", kReportSchema).String("command", command).Bool("ok", exitStatus == kExitOk)
      .Number("exit", exitStatus);
}

int RunJsonCommand(const CommandFunction& command, std::string_view name, JsonReport kind, std::string_view usage,
                   std::ostream& out, std::ostream& err) {
  std::ostringstream report, messages;
  std::string reason;
  const int status = command(report, messages, reason);
  err << messages.str();
  if (kind == JsonReport::Own && !report.str().empty()) {
    out << report.str();
    return status;
  }
  std::string error = messages.str();
  while (!error.empty() && error.back() == '\n') error.pop_back();
  JsonWriter json;
  json.OpenObject();
  ReportHeader(json, name, status);
  if (status != kExitOk) json.String("error", error);
  if (status == kExitUsage) {
    json.String("reason", kReasonUsage).String("usage", usage);
  } else if (status != kExitOk && !reason.empty()) {
    json.String("reason", reason);
  }
  if (kind == JsonReport::Messages) {
    json.OpenArray("messages");
    std::istringstream lines(report.str());
    for (std::string text; std::getline(lines, text);) json.String({}, text);
    json.Close();
  }
  out << json.Close().text << "\n";
  return status;
}

}  // namespace zx::tool
