#include "report_text.h"

#include "names_code_page.h"
#include "file_facts.h"
#include "manifest_cipher.h"

namespace zx::tool {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool Printable(unsigned char c) { return c >= 0x20 && c < 0x7F; }

std::string Escaped(std::string_view text, std::string_view byteEscape, bool escapeBackslash) {
  std::string s = "\"";
  for (char ch : text) {
    // Where char is signed, a byte from 0x80 up would be negative, and c >> 4 would then index
    // before the digit table.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || (c == '\\' && escapeBackslash)) {
      s += '\\';
      s += ch;
    } else if (Printable(c)) {
      s += ch;
    } else {
      s += byteEscape;
      s += kHexDigits[c >> 4];
      s += kHexDigits[c & 15];
    }
  }
  return s + "\"";
}

}  // namespace

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    s += kHexDigits[b >> 4];
    s += kHexDigits[b & 15];
  }
  return s;
}

std::string Shown(std::string_view text) {
  // A name converted for the terminal keeps its characters; only controls, blanks and quotes make
  // it quoted and escaped.
  if (std::string display; NameForDisplay(text, display)) {
    // An empty conversion is not plain, so it falls through and shows as a pair of quotes.
    bool plain = !display.empty();
    for (char ch : display) {
      const auto c = static_cast<unsigned char>(ch);
      // Bytes from 0x80 up pass here, because the converted name is UTF-8 and they are parts of
      // its characters.
      plain = plain && c > ' ' && c != '"' && c != 0x7F;
    }
    if (plain) return display;
  }
  bool plain = !text.empty();
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    plain = plain && Printable(c) && c != ' ' && c != '"';
  }
  // Package names hold backslashes as separators, so they stay unescaped in text.
  return plain ? std::string(text) : Escaped(text, "\\x", false);
}

std::string JsonString(std::string_view text) { return Escaped(text, "\\u00", true); }

std::string DescribeManifestFailure(const ManifestFailure& why, std::uint64_t fileSize,
                                    const PackageManifest& partial) {
  switch (why.step) {
    case ManifestStep::Size:
      if (fileSize == kFileNotFound) return "size: the file is missing";
      return "size: " + std::to_string(fileSize) + " bytes, more than the " + std::to_string(kManifestMaxBytes) +
             " a manifest may have";
    case ManifestStep::Open:
      return "open: the file exists but cannot be opened";
    case ManifestStep::Read:
      return std::string("read: reading the file failed: ") + why.message;
    case ManifestStep::Decrypt:
      // With 8-byte blocks, 20 bytes fails the first test and 8 bytes the second; 24 passes both,
      // so only the content can be at fault.
      if (fileSize % kTeaBlockBytes != 0 || fileSize < 2 * kTeaBlockBytes) {
        return "decrypt: " + std::to_string(fileSize) + " bytes is not a whole number of 8-byte blocks of at least 16";
      }
      return "decrypt: the framing is wrong: the file is damaged, or was made under another key or for "
             "another package version";
    case ManifestStep::Parse: {
      // With 3 entries read, the failing one is reported as entry 4.
      const std::size_t read = partial.entries.size();
      const bool inEntry = std::string_view(why.field) == "name" || std::string_view(why.field) == "size" ||
                           std::string_view(why.field) == "version" || std::string_view(why.field) == "digest";
      std::string where = inEntry ? "in the " + std::string(why.field) + " of entry " + std::to_string(read + 1) +
                                        ", after " + std::to_string(read) + " complete entries"
                                  : "in the header's " + std::string(why.field);
      return "parse: the payload ran out of bytes " + where + ": " + why.message;
    }
  }
  return "unknown failure";
}

}  // namespace zx::tool
