#include <iostream>

#include "tool.h"

int main(int argc, char** argv) {
  const zx::tool::Args args(argv + 1, argv + argc);
  try {
    return zx::tool::RunTool(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    // Memory exhaustion or a stream failure: still a clean message and a failing status.
    std::cerr << "zandorex-tool: " << e.what() << "\n";
    return zx::tool::kExitFailed;
  }
}
