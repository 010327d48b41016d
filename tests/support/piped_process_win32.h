// A program started from a test with its stdout and stderr on one pipe that the test reads.
#pragma once
#include <windows.h>

#include <string>

#include "win32_handles.h"

namespace zx::test {

class PipedProcess {
 public:
  // Starts "program" arguments with input as its stdin (nullptr for none). The wide form takes a
  // program at any path length; the narrow one is converted from the ANSI code page, as Windows does.
  PipedProcess(const std::string& program, const std::string& arguments, HANDLE input);
  PipedProcess(const std::wstring& program, const std::string& arguments, HANDLE input);
  ~PipedProcess() = default;
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  HANDLE process() const { return process_.get(); }
  // Appends what the pipe holds now, without waiting for more; false once the pipe is broken, as
  // when the program has ended and everything it wrote has been read.
  bool Drain(std::string& output);
  // Appends what the program writes until output holds a whole line (true), or the program ends
  // (false). Waits on the pipe itself, at most timeoutMs: a program still silent then is ended,
  // which ends the wait.
  bool ReadLine(std::string& output, DWORD timeoutMs);
  // Appends everything the program writes until it ends, at most timeoutMs (then it is ended);
  // false when it had to be ended.
  bool ReadToEnd(std::string& output, DWORD timeoutMs);

 private:
  bool Read(std::string& output, DWORD timeoutMs, bool untilLine);

  UniqueObject output_;  // the pipe's read end
  UniqueObject process_;
  UniqueObject thread_;
};

}  // namespace zx::test
