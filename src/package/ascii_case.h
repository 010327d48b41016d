// Names compared without regard to case, folding ASCII letters only: file names inside packages
// and the store, and the sections and keys of the settings file.
#pragma once
#include <cstddef>
#include <string_view>

namespace zx {

inline bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace zx
