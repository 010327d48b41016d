// Any bytes at all: the import reader answers true or false and never reads outside them, and what
// it lists is each module once with a name the loader could look up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ascii_case.h"
#include "pe_imports.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);  // exact size: one byte past the end is caught
  std::vector<zx::PeImport> imports;
  const bool read = zx::ReadPeImports(image.data(), image.size(), imports);
  if (!read && !imports.empty()) std::abort();
  for (std::size_t i = 0; i < imports.size(); ++i) {
    if (imports[i].name.empty()) std::abort();
    for (std::size_t j = 0; j < i; ++j) {
      if (zx::EqualIgnoringAsciiCase(imports[i].name, imports[j].name)) std::abort();
    }
  }
  return 0;
}
