// explain reads the Windows user's kernel store and the installed kernel, which a build server
// does not have.
#include "command_line.h"
#include "tool.h"

namespace zx::tool {

int ExplainCommand(const Args& args, std::ostream& out, std::ostream& err) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << "Usage: zandorex-tool explain --host PATH [--key HEX32]\n"
             "\n"
             "Windows only: shows which kernel the library would bind in the host PATH for the\n"
             "current user. This build has no kernel store to explain.\n";
      return kExitOk;
    }
  }
  return UsageError(err, "explain", "explain runs only under Windows, where the kernel store and the host are");
}

}  // namespace zx::tool
