#include "piped_process_win32.h"

#include <thread>

namespace zx::test {

namespace {

std::wstring Wide(const std::string& ansi) {
  std::wstring wide(ansi.size(), L'\0');
  wide.resize(std::size_t(MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), int(wide.size()))));
  return wide;
}

}  // namespace

PipedProcess::PipedProcess(const std::string& program, const std::string& arguments, HANDLE input)
    : PipedProcess(Wide(program), arguments, input) {}

PipedProcess::PipedProcess(const std::wstring& program, const std::string& arguments, HANDLE input) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueObject writeEnd;
  if (!CreatePipe(output_.put(), writeEnd.put(), &inherit, 0)) {
    output_.reset();
    return;
  }
  SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();
  startup.hStdInput = input;
  std::wstring command(1, L'"');
  command.append(program).append(1, L'"');
  if (!arguments.empty()) command.append(1, L' ').append(Wide(arguments));
  PROCESS_INFORMATION started{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
    process_.reset(started.hProcess);
    thread_.reset(started.hThread);
  }
  // Only the child may hold the write end (closed here, as writeEnd goes), or the reads never see
  // the end of its output.
}

bool PipedProcess::Drain(std::string& output) {
  DWORD available = 0;
  while (PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) {
    if (available == 0) return true;
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(output_.get(), buffer, available < sizeof buffer ? available : DWORD(sizeof buffer), &got,
                  nullptr) ||
        got == 0) {
      return false;
    }
    output.append(buffer, got);
  }
  return false;
}

bool PipedProcess::Read(std::string& output, DWORD timeoutMs, bool untilLine) {
  if (!started() || !output_) return false;
  // The reads below block on the pipe; a watchdog ends a program that stays silent too long, and
  // with it the pipe's write end, which ends the read.
  const UniqueObject done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  bool ended = false;
  std::thread watchdog([&] {
    if (WaitForSingleObject(done.get(), timeoutMs) == WAIT_TIMEOUT) {
      ended = true;
      TerminateProcess(process_.get(), 1);
    }
  });
  for (;;) {
    if (untilLine && output.find('\n') != std::string::npos) break;
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(output_.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    output.append(buffer, got);
  }
  SetEvent(done.get());
  watchdog.join();
  if (untilLine) return output.find('\n') != std::string::npos;
  WaitForSingleObject(process_.get(), timeoutMs);
  return !ended;
}

bool PipedProcess::ReadLine(std::string& output, DWORD timeoutMs) { return Read(output, timeoutMs, true); }

bool PipedProcess::ReadToEnd(std::string& output, DWORD timeoutMs) { return Read(output, timeoutMs, false); }

}  // namespace zx::test
