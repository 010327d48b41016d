// Runs one zandorex-tool command line in process, with its two streams captured.
#pragma once
#include <sstream>
#include <string>

#include "tool.h"

namespace zx::test {

struct ToolResult {
  int code = -1;
  std::string out;
  std::string err;
};

inline ToolResult RunToolLine(const tool::Args& args) {
  std::ostringstream out, err;
  ToolResult r;
  r.code = tool::RunTool(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace zx::test
