#include "piped_process_win32.h"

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
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&output_, &writeEnd, &inherit, 0)) {
    output_ = nullptr;
    return;
  }
  SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = input;
  std::wstring command(1, L'"');
  command.append(program).append(1, L'"');
  if (!arguments.empty()) command.append(1, L' ').append(Wide(arguments));
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_)) {
    process_ = {};
  }
  // Only the child may hold the write end, or the reads never see the end of its output.
  CloseHandle(writeEnd);
}

PipedProcess::~PipedProcess() {
  if (started()) {
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  if (output_ != nullptr) CloseHandle(output_);
}

bool PipedProcess::Drain(std::string& output) {
  DWORD available = 0;
  // ReadFile would block on an empty pipe, so each read is preceded by a peek and asks for no more
  // than is there: 5000 waiting bytes arrive as 4096 and 904.
  while (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) {
    if (available == 0) return true;
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(output_, buffer, available < sizeof buffer ? available : DWORD(sizeof buffer), &got, nullptr) ||
        got == 0) {
      return false;
    }
    output.append(buffer, got);
  }
  return false;
}

}  // namespace zx::test
