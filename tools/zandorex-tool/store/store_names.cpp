#include "store_names.h"

#include "ansi_text.h"
#include "ascii_case.h"
#include "kernel_locations.h"
#include "package_signature.h"
#include "package_verification.h"
#include "report_text.h"

namespace zx::tool {
namespace {

// Digits come out lowest first, so each goes in at the front: 31 gives 'f', then '1', hence "1f".
// The body runs before the test so that 0 gives "0", not an empty string.
std::string Hex(std::uint64_t n) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[n & 15]);
    n >>= 4;
  } while (n != 0);
  return s;
}

// Whether two names are one file to Windows, as far as ASCII case goes: single-byte characters
// compare without regard to case, the bytes of a double-byte character exactly (the second byte
// of ア, 0x83 0x41, is an 'A' only by value).
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const LeadByteRule lead = ProcessCodePage().isLeadByte;
  for (std::size_t at = 0; at < a.size();) {
    const std::size_t end = CharacterEnd(a, at, lead);
    // Both names must split at the same places, or a single byte of one could be compared with
    // half a character of the other.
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
    // Looking back over earlier names compares each pair once.
    for (std::size_t j = 0; j < i; ++j) {
      if (SameName(name, Slashed(names[j]))) {
        return Shown(names[i]) + " is listed twice (also as " + Shown(names[j]) + ", names match without regard to case)";
      }
    }
  }
  return {};
}

std::string IncomingFolderName(std::uint32_t version, std::string_view unique) {
  return kIncomingPrefix + std::to_string(version) + "-" + std::string(unique);
}

std::string OldFolderName(std::uint32_t version, std::string_view unique) {
  return kOldPrefix + std::to_string(version) + "-" + std::string(unique);
}

std::string SettingsTempName(std::string_view unique) {
  return kIncomingPrefix + std::string(kSettingsFileName) + "-" + std::string(unique);
}

// The dashes keep fields of varying length apart: 0x1 and 0x23 give "1-23", 0x12 and 0x3 give
// "12-3".
std::string FormatUniqueToken(std::uint64_t processId, std::uint64_t ticks, std::uint32_t counter) {
  return Hex(processId) + "-" + Hex(ticks) + "-" + Hex(counter);
}

StoreEntryClass ClassifyStoreEntry(std::string_view name) {
  StoreEntryClass c;
  if (name.starts_with(kIncomingPrefix) || name.starts_with(kOldPrefix)) {
    c.kind = StoreEntryKind::Leftover;
  } else if (EqualIgnoringAsciiCase(name, kSettingsFileName)) {
    c.kind = StoreEntryKind::Settings;
  } else if (EqualIgnoringAsciiCase(name, kLockFileName) || EqualIgnoringAsciiCase(name, kSettingsLockFileName)) {
    c.kind = StoreEntryKind::Lock;
  } else if (ParseVersion(name, c.version) && std::to_string(c.version) == name) {
    // "0123" is no package folder: the library writes versions without leading zeros.
    c.kind = StoreEntryKind::Package;
  }
  return c;
}

bool ParseVersion(std::string_view text, std::uint32_t& version) {
  // Ten digits reach at most 9999999999, which fits 64 bits, so the sum cannot overflow before the
  // range test refuses 4294967296 and above. On failure version is left untouched.
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + std::uint64_t(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  version = std::uint32_t(v);
  return true;
}

}  // namespace zx::tool
