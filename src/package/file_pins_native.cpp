/*
 * Pins files as open C streams; no failure sets held(), and heldFolders() stays zero.
 */
#include <cstdio>
#include <utility>

#include "file_facts.h"
#include "file_pins.h"

namespace zx {

bool FilePins::Pin(const std::string& folder, const std::string& name) {
  OpenedFile file(std::fopen(HostPath(folder + name).c_str(), "rb"));
  if (!file) return false;
  // From here files_ owns the stream, closing it on Release or destruction.
  files_.push_back(std::move(file));
  return true;
}

bool FilePins::Hold(std::string, bool, bool) { return true; }

}  // namespace zx
