// Running the test host beside a test executable, as a player process of its own.
#pragma once
#include <string>

namespace zx::test {

// Longer than any host start takes under Wine on a loaded machine; a host still running then hangs.
inline constexpr unsigned kHostTimeLimitMs = 60000;

struct HostRun {
  std::string output;     // everything it printed on stdout and stderr
  bool finished = false;  // false when it was ended at the time limit, or did not start
  bool stopped = false;   // ended with TerminateProcess once its output held stopAt
  unsigned long exitCode = 0;  // when finished
};

// Folder of the running executable, ending with a backslash.
std::string ExeFolder();
// Runs program (a file name in ExeFolder()) with arguments; ends it when it has not finished within
// limitMs, or as soon as its output holds stopAt (when not empty), with TerminateProcess.
HostRun RunProgramWithin(const std::string& program, const std::string& arguments, unsigned limitMs,
                         const std::string& stopAt = {});
// The same for a program at any path (wide, of any length).
HostRun RunFileWithin(const std::wstring& program, const std::string& arguments, unsigned limitMs,
                      const std::string& stopAt = {});
// Runs host.exe from ExeFolder() with arguments; ends it when it has not finished within limitMs.
HostRun RunHostWithin(const std::string& arguments, unsigned limitMs);
// RunHostWithin with kHostTimeLimitMs, giving only the output.
std::string RunHost(const std::string& arguments = {});
// The rest of the line that follows label in output, "" when label is not there.
std::string OutputLine(const std::string& output, const std::string& label);
// s in lower case, for paths a host prints: Windows paths compare without regard to case.
std::string Folded(std::string s);

}  // namespace zx::test
