#include "host_process.h"

#include <windows.h>

namespace zx::test {
namespace {

// How often the pipe is drained while the host runs: a host that prints more than the pipe holds
// must not stall on a full pipe.
constexpr DWORD kDrainIntervalMs = 10;
// A terminated process is gone at once; this only keeps a broken system from stopping the suite.
constexpr DWORD kTerminationWaitMs = 10000;

void DrainPipe(HANDLE pipe, std::string& output) {
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, available < sizeof buffer ? available : DWORD(sizeof buffer), &got, nullptr) ||
        got == 0) {
      return;
    }
    output.append(buffer, got);
  }
}

}  // namespace

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\') + 1);
}

HostRun RunHostWithin(const std::string& arguments, unsigned limitMs) {
  HostRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::string command(1, '"');
  command.append(ExeFolder()).append("host.exe\"");
  if (!arguments.empty()) command += " " + arguments;
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // Only the child may hold the write end, or the reads below never see the end of its output.
  CloseHandle(writeEnd);
  if (started) {
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    for (;;) {
      DrainPipe(readEnd, run.output);
      if (WaitForSingleObject(process.hProcess, kDrainIntervalMs) == WAIT_OBJECT_0) {
        run.finished = true;
        break;
      }
      if (GetTickCount64() >= deadline) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, kTerminationWaitMs);
        break;
      }
    }
    // The host has ended: what is left in the pipe is all there is.
    DrainPipe(readEnd, run.output);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  CloseHandle(readEnd);
  return run;
}

std::string RunHost(const std::string& arguments) { return RunHostWithin(arguments, kHostTimeLimitMs).output; }

std::string OutputLine(const std::string& output, const std::string& label) {
  const auto at = output.find(label);
  if (at == std::string::npos) return {};
  const auto start = at + label.size();
  return output.substr(start, output.find_first_of("\r\n", start) - start);
}

}  // namespace zx::test
