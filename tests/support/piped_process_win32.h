// A program started from a test with its stdout and stderr on one pipe that the test reads.
#pragma once
#include <windows.h>

#include <string>

namespace zx::test {

class PipedProcess {
 public:
  // Starts "program" arguments with input as its stdin (nullptr for none). The wide form takes a
  // program at any path length; the narrow one is converted from the ANSI code page, as Windows does.
  PipedProcess(const std::string& program, const std::string& arguments, HANDLE input);
  PipedProcess(const std::wstring& program, const std::string& arguments, HANDLE input);
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  bool started() const { return process_.hProcess != nullptr; }
  HANDLE process() const { return process_.hProcess; }
  // Appends what the pipe holds now, without waiting for more; false once the pipe is broken, as
  // when the program has ended and everything it wrote has been read.
  bool Drain(std::string& output);

 private:
  HANDLE output_ = nullptr;  // the pipe's read end
  PROCESS_INFORMATION process_{};
};

}  // namespace zx::test
