// Running the test host beside a test executable, as a player process of its own.
#pragma once
#include <string>

namespace zx::test {

// Folder of the running executable, ending with a backslash.
std::string ExeFolder();
// Runs host.exe from ExeFolder() with arguments and gives everything it printed on stdout and stderr.
std::string RunHost(const std::string& arguments = {});
// The rest of the line that follows label in output, "" when label is not there.
std::string OutputLine(const std::string& output, const std::string& label);

}  // namespace zx::test
