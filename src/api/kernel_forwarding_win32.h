// The one way an export reaches the kernel: under the API lock, through its slot, or the neutral
// value when the slot is null. The argument words are checked against the entry table at compile time.
// Which work an export does before the lock and which under it: the rule atop exports_win32.cpp.
#pragma once
#include <windows.h>

#include <cstddef>
#include <new>
#include <string>

#include "api_lock_win32.h"
#include "good_start_win32.h"
#include "kernel_binding.h"

namespace zx {

template <std::size_t Slot, typename Result, typename... Words>
Result CallEntry(void* entry, Words... words) {
  static_assert(sizeof...(Words) == kKernelEntries[Slot].words, "argument words of the kernel entry");
  static_assert(((sizeof(Words) == 4) && ...), "every argument is one 32-bit word");
  using Entry = Result(WINAPI*)(Words...);
  return reinterpret_cast<Entry>(entry)(words...);
}

// The call itself, under the lock; counted while a start waits for its good start, so that the
// guard knows whether a thread is inside the kernel.
template <std::size_t Slot, typename Result, typename... Words>
Result CallKernel(void* entry, Words... words) {
  if (gGoodStartPending.load(std::memory_order_relaxed)) [[unlikely]] {
    const KernelCallScope inside;
    return CallEntry<Slot, Result>(entry, words...);
  }
  return CallEntry<Slot, Result>(entry, words...);
}

// True when the kernel has the entry; callers hold the lock.
template <std::size_t Slot>
bool HasEntry() {
  return gKernelEntries.slots[Slot] != nullptr;
}

// An entry whose 32-bit result the export returns.
template <std::size_t Slot, typename... Words>
std::int32_t Forward(std::int32_t neutral, Words... words) {
  static_assert(kKernelEntries[Slot].result, "the kernel entry has a result");
  ApiLockGuard guard;
  void* entry = gKernelEntries.slots[Slot];
  if (entry == nullptr) return neutral;
  return CallKernel<Slot, std::int32_t>(entry, words...);
}

// An entry whose result is not used.
template <std::size_t Slot, typename... Words>
void ForwardVoid(Words... words) {
  static_assert(!kKernelEntries[Slot].result, "the kernel entry's result is not used");
  ApiLockGuard guard;
  void* entry = gKernelEntries.slots[Slot];
  if (entry == nullptr) return;
  CallKernel<Slot, void>(entry, words...);
}

// Texts made for one call (Init's JSON, NewTask's key, the joined cache name) go to the entry as its
// first word. Making one may exhaust memory; the export then gives its neutral value, as when the
// slot is null, because an exception must not unwind into the host.
template <typename Make>
bool MakeText(std::string& text, Make make) {
  try {
    text = make();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

template <std::size_t Slot, typename Make, typename... Words>
std::int32_t ForwardText(std::int32_t neutral, Make make, Words... words) {
  std::string text;
  if (!MakeText(text, make)) return neutral;
  return Forward<Slot>(neutral, text.c_str(), words...);
}

template <std::size_t Slot, typename Make, typename... Words>
void ForwardVoidText(Make make, Words... words) {
  std::string text;
  if (!MakeText(text, make)) return;
  ForwardVoid<Slot>(text.c_str(), words...);
}

}  // namespace zx
