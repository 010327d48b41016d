#include "host_process.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "piped_process_win32.h"

namespace zx::test {
namespace {

// How often the pipe is drained while the host runs: a host that prints more than the pipe holds
// must not stall on a full pipe.
constexpr DWORD kDrainIntervalMs = 10;
// A terminated process is gone at once; this only keeps a broken system from stopping the suite.
constexpr DWORD kTerminationWaitMs = 10000;

}  // namespace

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\') + 1);
}

HostRun RunHostWithin(const std::string& arguments, unsigned limitMs) {
  return RunProgramWithin("host.exe", arguments, limitMs);
}

HostRun RunProgramWithin(const std::string& program, const std::string& arguments, unsigned limitMs,
                         const std::string& stopAt) {
  const std::string path = ExeFolder() + program;
  std::wstring wide(path.size(), L'\0');
  wide.resize(std::size_t(MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), wide.data(), int(wide.size()))));
  return RunFileWithin(wide, arguments, limitMs, stopAt);
}

HostRun RunFileWithin(const std::wstring& program, const std::string& arguments, unsigned limitMs,
                      const std::string& stopAt) {
  HostRun run;
  PipedProcess host(program, arguments, GetStdHandle(STD_INPUT_HANDLE));
  if (!host.started()) return run;
  const ULONGLONG deadline = GetTickCount64() + limitMs;
  for (;;) {
    host.Drain(run.output);
    if (WaitForSingleObject(host.process(), kDrainIntervalMs) == WAIT_OBJECT_0) {
      run.finished = true;
      DWORD code = 0;
      GetExitCodeProcess(host.process(), &code);
      run.exitCode = code;
      break;
    }
    run.stopped = !stopAt.empty() && run.output.find(stopAt) != std::string::npos;
    if (run.stopped || GetTickCount64() >= deadline) {
      TerminateProcess(host.process(), 1);
      WaitForSingleObject(host.process(), kTerminationWaitMs);
      break;
    }
  }
  // The host has ended: what is left in the pipe is all there is.
  host.Drain(run.output);
  return run;
}

std::string RunHost(const std::string& arguments) { return RunHostWithin(arguments, kHostTimeLimitMs).output; }

std::string OutputLine(const std::string& output, const std::string& label) {
  const auto at = output.find(label);
  if (at == std::string::npos) return {};
  const auto start = at + label.size();
  return output.substr(start, output.find_first_of("\r\n", start) - start);
}

std::string Folded(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

}  // namespace zx::test
