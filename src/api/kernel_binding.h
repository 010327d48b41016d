// The bound kernel: its module handle and one slot per entry point, read and written only under
// the API lock.
#pragma once
#include <array>
#include <cstdint>

#include "kernel_entries.h"

namespace zx {

struct KernelEntryTable {
  void* module = nullptr;                          // null while no kernel is loaded
  std::array<void*, kKernelEntryCount> slots{};    // null where the kernel lacks the name
};

extern constinit KernelEntryTable gKernelEntries;

// 1 when a kernel is bound on return (also when one already was), 0 when the file did not load.
std::int32_t BindKernel();
// Releases the kernel and clears every slot; calls no kernel entry.
void UnbindKernel();

}  // namespace zx
