#include "file_facts.h"
#include "input_file.h"

namespace zx {

// POSIX opens take no sharing mode: others keep full access anyway.
InputFile OpenForReading(const std::string& path) { return InputFile(std::fopen(HostPath(path).c_str(), "rb")); }

bool LastFailureWasHeld() { return false; }

}  // namespace zx
