#include "ansi_text.h"

namespace zx {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool NoLeadByte(unsigned char) { return false; }

bool Cp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool Cp950LeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

LeadByteRule LeadByteRuleOf(unsigned codePage) {
  if (codePage == 932) return Cp932LeadByte;
  if (codePage == 936 || codePage == 949 || codePage == 950) return Cp950LeadByte;
  if (codePage >= 1250 && codePage <= 1258) return NoLeadByte;
  // Callers must test for null before calling the rule.
  return nullptr;
}

std::size_t CharacterEnd(std::string_view text, std::size_t at, LeadByteRule lead) {
  // A lead byte that is last, or stands before a NUL, counts as one byte. Under 932, the bytes 95
  // 5C 5C step from 0 to 2, so the separator found is at 2, not 1.
  if (at + 1 < text.size() && lead(static_cast<unsigned char>(text[at])) && text[at + 1] != '\0') return at + 2;
  return at + 1;
}

std::size_t FindCharacter(std::string_view text, char c, std::size_t from, LeadByteRule lead) {
  for (std::size_t at = from; at < text.size(); at = CharacterEnd(text, at, lead)) {
    if (text[at] == c) return at;
  }
  return std::string_view::npos;
}

std::size_t FindSeparator(std::string_view text, std::size_t from, LeadByteRule lead) {
  for (std::size_t at = from; at < text.size(); at = CharacterEnd(text, at, lead)) {
    if (IsSeparator(text[at])) return at;
  }
  return std::string_view::npos;
}

std::size_t FindLastSeparator(std::string_view text, LeadByteRule lead, std::size_t end) {
  // Only a walk from the start knows where characters begin: a 0x5C may be a trail byte.
  if (end > text.size()) end = text.size();
  std::size_t last = std::string_view::npos;
  for (std::size_t at = 0; at < end; at = CharacterEnd(text, at, lead)) {
    if (IsSeparator(text[at])) last = at;
  }
  return last;
}

std::size_t CharacterCount(std::string_view text, LeadByteRule lead) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = CharacterEnd(text, at, lead)) ++count;
  return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t count, LeadByteRule lead) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) at = CharacterEnd(text, at, lead);
  return text.substr(0, at);
}

bool EndsWithSeparator(std::string_view text, LeadByteRule lead) {
  const std::size_t last = FindLastSeparator(text, lead);
  // The npos test matters for empty text: npos + 1 wraps to 0, which would equal its size.
  return last != std::string_view::npos && last + 1 == text.size();
}

}  // namespace zx
