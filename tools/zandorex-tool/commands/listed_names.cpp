#include "listed_names.h"

#include <string_view>

#include "ansi_text.h"
#include "ascii_case.h"
#include "package_signature.h"
#include "package_verification.h"
#include "report_text.h"

namespace zx::tool {
namespace {

// Whether two names are one file to Windows, as far as ASCII case goes: single-byte characters
// compare without regard to case, the bytes of a double-byte character exactly (the second byte
// of ア, 0x83 0x41, is an 'A' only by value).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const LeadByteRule lead = ProcessCodePage().isLeadByte;
  for (std::size_t at = 0; at < a.size();) {
    const std::size_t end = CharacterEnd(a, at, lead);
    if (CharacterEnd(b, at, lead) != end) return false;
    const std::string_view x = a.substr(at, end - at), y = b.substr(at, end - at);
    if (end - at == 1 ? !EqualIgnoringAsciiCase(x, y) : x != y) return false;
    at = end;
  }
  return true;
}

std::string Slashed(std::string name) {
  for (char& c : name) c = c == '/' ? '\\' : c;
  return name;
}

}  // namespace

std::string ListedNamesProblem(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = Slashed(names[i]);
    if (EqualIgnoringAsciiCase(name, kManifestFileName) || EqualIgnoringAsciiCase(name, kSignatureFileName)) {
      return Shown(names[i]) + " is the package's own manifest or signature and cannot be listed as one of its files";
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (SameName(name, Slashed(names[j]))) {
        return Shown(names[i]) + " is listed twice (also as " + Shown(names[j]) + ", names match without regard to case)";
      }
    }
  }
  return {};
}

}  // namespace zx::tool
