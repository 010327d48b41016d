// The libraries a PE32 or PE32+ image makes the loader load: the modules of its import table, of
// its delay-load table (both descriptor formats) and of its export forwarders. Read without
// Windows and bounds-checked at every step: a damaged or hostile file gives false, never a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "file_facts.h"

namespace zx {

enum class ImportKind {
  Import,     // loaded with the image
  Delay,      // loaded by name at the first call through it
  Forwarder,  // loaded by name when the forwarded export is looked up
};

struct PeImport {
  std::string name;  // as the loader looks it up: ".dll" added to a name without an extension
  ImportKind kind = ImportKind::Import;
};

// Each module once (names compared without regard to ASCII case), under the first kind met, in
// the order the tables list them: imports, then delay-load imports, then forwarder targets. An
// image without these tables gives true and no names; anything that is not a PE image, or whose
// tables do not lie wholly in the file, gives false.
bool ReadPeImports(const std::uint8_t* image, std::size_t size, std::vector<PeImport>& imports);
// From an open file of size bytes, through positioned reads of its headers and tables only.
bool ReadOpenFileImports(FileHandle file, std::uint64_t size, std::vector<PeImport>& imports);

}  // namespace zx
