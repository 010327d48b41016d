// A page that faults on every access: a text an export promises not to read points into it.
#pragma once
#include <windows.h>

namespace zx::test {

class UnreadablePage {
 public:
  UnreadablePage() : base_(VirtualAlloc(nullptr, 1, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS)) {}
  ~UnreadablePage() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  UnreadablePage(const UnreadablePage&) = delete;
  UnreadablePage& operator=(const UnreadablePage&) = delete;

  // True when the page is there and no access is allowed, so a read through text() would fault.
  bool Unreadable() const {
    MEMORY_BASIC_INFORMATION info{};
    return base_ != nullptr && VirtualQuery(base_, &info, sizeof info) == sizeof info &&
           info.State == MEM_COMMIT && info.Protect == PAGE_NOACCESS;
  }
  const char* text() const { return static_cast<const char*>(base_); }

 private:
  void* base_;
};

}  // namespace zx::test
