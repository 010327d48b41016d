// A helper program that holds something for a test until released: started with its arguments and
// the name of an event, it prints one line once it holds, and lets go and ends once the event is
// set (file_holder.exe holds a path without sharing, holding_host.exe a bound kernel).
#pragma once
#include <windows.h>

#include <string>

#include "piped_process_win32.h"
#include "win32_handles.h"

namespace zx::test {

class HeldProcess {
 public:
  // Starts program with arguments, then the release event's name.
  HeldProcess(const std::string& program, const std::string& arguments);
  ~HeldProcess() { Release(); }
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;

  // Its first line, once it has printed one (within 30 seconds); "" when it printed none.
  std::string FirstLine();
  // Sets the event and waits for it to end (at most 30 seconds, then it is ended).
  void Release();
  // Ends it from outside, as a crashing or killed holder ends: Windows lets go of what it held.
  void Kill();

 private:
  std::string name_;
  UniqueObject release_;
  PipedProcess process_;
  std::string output_;
  bool released_ = false;
};

}  // namespace zx::test
