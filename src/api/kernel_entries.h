// The kernel's entry points in the order binding resolves them (the slot): the name looked up, the
// number of 32-bit argument words the entry removes from the stack, and whether its result is used.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace zx {

struct KernelEntry {
  const char* name;  // looked up as written, case included
  int words;
  bool result;
};

// The rows come from the ABI table (zandorEx.exports), which the build turns into this list and both
// .def files, so that binding, the exports and the import library cannot disagree.
inline constexpr auto kKernelEntries = std::to_array<KernelEntry>({
#include "kernel_entry_rows.inc"
});
inline constexpr std::size_t kKernelEntryCount = kKernelEntries.size();

// Slot of a kernel entry by name, at compile time, so the exports name their entry as the kernel does.
consteval std::size_t SlotOf(std::string_view name) {
  for (std::size_t i = 0; i < kKernelEntries.size(); ++i) {
    if (std::string_view(kKernelEntries[i].name) == name) return i;
  }
  throw "not a kernel entry";  // unreachable in a constant expression: a typo fails the build
}

}  // namespace zx
