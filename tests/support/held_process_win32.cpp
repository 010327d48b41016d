#include "held_process_win32.h"

#include <atomic>

namespace zx::test {
namespace {

constexpr DWORD kHolderLimitMs = 30000;  // far longer than any helper takes to hold or to let go

std::string UniqueEventName() {
  static std::atomic<unsigned> counter{0};
  return "zx-held-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

}  // namespace

HeldProcess::HeldProcess(const std::string& program, const std::string& arguments)
    : name_(UniqueEventName()),
      release_(CreateEventA(nullptr, TRUE, FALSE, name_.c_str())),
      process_(program, arguments.empty() ? name_ : arguments + " " + name_, nullptr) {}

std::string HeldProcess::FirstLine() {
  process_.ReadLine(output_, kHolderLimitMs);
  return output_.substr(0, output_.find_first_of("\r\n"));
}

void HeldProcess::Release() {
  if (!process_.started() || released_) return;
  released_ = true;
  SetEvent(release_.get());
  if (WaitForSingleObject(process_.process(), kHolderLimitMs) != WAIT_OBJECT_0) TerminateProcess(process_.process(), 1);
}

void HeldProcess::Kill() {
  if (!process_.started() || released_) return;
  released_ = true;
  TerminateProcess(process_.process(), 1);
  WaitForSingleObject(process_.process(), kHolderLimitMs);
}

}  // namespace zx::test
