// The 49 exports as hosts see them: argument words, the kernel entry each reaches, and the value
// each gives without a kernel. The reference the export list, the header and the binary are held to.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel_entries.h"

namespace zx::test {

enum class ExportResult { None, Word, Wide };

struct ExportRow {
  std::string_view name;
  int words;
  std::string_view entry;  // kernel entry it calls
  ExportResult result;
  std::int32_t neutral;
  bool plain;  // every word reaches the entry unchanged and none is read as a pointer
};

// The rows come from the ABI table (src/api/zandorEx.exports), as the kernel entry table's do.
inline constexpr auto kExports = std::to_array<ExportRow>({
#include "export_rows.inc"
});

// Slot of a kernel entry by name, for names known only at run time (a row's entry); kKernelEntryCount
// for a name the kernel does not have.
inline std::size_t SlotIndex(std::string_view entry) {
  for (std::size_t i = 0; i < kKernelEntryCount; ++i)
    if (kKernelEntries[i].name == entry) return i;
  return kKernelEntryCount;
}

}  // namespace zx::test
