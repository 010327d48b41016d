#include <windows.h>

#include "ansi_text.h"

namespace zx {
namespace {

// The process's own answer, so that the system's tables decide, whatever the code page.
bool ProcessLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

}  // namespace

AnsiCodePage ProcessCodePage() { return AnsiCodePage{GetACP(), ProcessLeadByte}; }

std::u16string ToUtf16(std::string_view text, const AnsiCodePage& codePage) {
  if (text.empty()) return {};
  const UINT cp = codePage.id == 0 ? CP_ACP : codePage.id;
  const int length = MultiByteToWideChar(cp, 0, text.data(), int(text.size()), nullptr, 0);
  if (length <= 0) return std::u16string(text.size(), u'\xFFFD');
  std::u16string wide(std::size_t(length), u'\0');
  MultiByteToWideChar(cp, 0, text.data(), int(text.size()), reinterpret_cast<wchar_t*>(wide.data()), length);
  return wide;
}

}  // namespace zx
