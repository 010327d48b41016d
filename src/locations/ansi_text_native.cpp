// Build servers have no ANSI code page of their own: package names are in the clients' code page,
// which the tool names (--code-page), and converted with iconv wherever their meaning is judged or
// a file is looked up by them.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "ansi_text.h"
#include "narrow_names_native.h"

namespace zx {
namespace {

AnsiCodePage g_namesCodePage;  // chosen by the tool for one command (--code-page); ASCII otherwise

// Converts text between two iconv encodings. Bytes the source does not define become `invalid`
// and the conversion goes on after them; false when iconv does not know an encoding.
bool Convert(const std::string& from, const std::string& to, std::string_view text, std::string& out,
             std::string_view invalid, bool* exact) {
  const iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  if (exact) *exact = true;
  std::string in(text);
  char* src = in.data();
  std::size_t left = in.size();
  char buffer[256];
  while (left > 0) {
    char* dst = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer, std::size_t(dst - buffer));
    if (r == std::size_t(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL: a byte sequence that is no character here.
      out += invalid;
      if (exact) *exact = false;
      ++src;
      --left;
    }
  }
  iconv_close(cd);
  return true;
}

std::string IconvName(unsigned codePage) { return "CP" + std::to_string(codePage); }

}  // namespace

AnsiCodePage ProcessCodePage() { return g_namesCodePage; }

bool SetNarrowNameCodePage(unsigned codePage) {
  const LeadByteRule rule = LeadByteRuleOf(codePage);
  if (rule == nullptr) return false;
  iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  g_namesCodePage = AnsiCodePage{codePage, rule};
  return true;
}

void ResetNarrowNameCodePage() { g_namesCodePage = AnsiCodePage{}; }

std::u16string ToUtf16(std::string_view text, const AnsiCodePage& codePage) {
  std::u16string wide;
  if (codePage.id == 0) {
    for (char c : text) wide += static_cast<unsigned char>(c) < 0x80 ? char16_t(c) : u'\xFFFD';
    return wide;
  }
  std::string bytes;
  if (!Convert(IconvName(codePage.id), "UTF-16LE", text, bytes, "\xFD\xFF", nullptr)) {
    return std::u16string(text.size(), u'\xFFFD');
  }
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wide += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  }
  return wide;
}

bool NarrowNameToUtf8(std::string_view name, std::string& utf8) {
  const AnsiCodePage cp = g_namesCodePage;
  if (cp.id == 0) return utf8.assign(name), true;
  bool exact = false;
  return Convert(IconvName(cp.id), "UTF-8", name, utf8, "\xEF\xBF\xBD", &exact) && exact;
}

bool Utf8ToNarrowName(std::string_view utf8, std::string& name) {
  const AnsiCodePage cp = g_namesCodePage;
  if (cp.id == 0) {
    for (char c : utf8) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return name.assign(utf8), true;
  }
  // //TRANSLIT is not asked for: a name is written exactly or not at all.
  bool exact = false;
  return Convert("UTF-8", IconvName(cp.id), utf8, name, "?", &exact) && exact;
}

}  // namespace zx
