// Narrow text as the ANSI functions of Windows read it: characters of one or two bytes. In the
// double-byte code pages (932, 936, 949, 950) the second byte of many characters is 0x5C, the byte
// of '\', so separators, endings and names are found character by character, never byte by byte.
// The bytes themselves are never changed: paths reach Windows exactly as they were formed.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zx {

// Whether a byte begins a two-byte character: all that finding a separator needs of a code page.
using LeadByteRule = bool (*)(unsigned char byte);

// Single-byte code pages (1250-1258 and ASCII): no byte leads.
bool NoLeadByte(unsigned char byte);
// Japanese, 932: 0x81-0x9F and 0xE0-0xFC.
bool Cp932LeadByte(unsigned char byte);
// Simplified Chinese 936, Korean 949 and Traditional Chinese 950: 0x81-0xFE.
bool Cp950LeadByte(unsigned char byte);
// The rule of a code page this system knows: 932, 936, 949, 950 and 1250-1258; null otherwise.
LeadByteRule LeadByteRuleOf(unsigned codePage);

// The narrow texts of one process: the number of its code page, for judging what a text means
// (ToUtf16), and which bytes lead, for finding characters.
struct AnsiCodePage {
  unsigned id = 0;  // 932, 1252, ...; 0 for plain ASCII with no conversion known
  LeadByteRule isLeadByte = NoLeadByte;
};

// Where the character that starts at `at` ends, as CharNextA steps: a lead byte takes the byte
// after it along, unless the text ends there.
std::size_t CharacterEnd(std::string_view text, std::size_t at, LeadByteRule lead);
// The first character c (ASCII) at or after `from`, which must start a character; npos if none.
std::size_t FindCharacter(std::string_view text, char c, std::size_t from, LeadByteRule lead);
// The first '\' or '/' at or after `from`, which must start a character; npos if none.
std::size_t FindSeparator(std::string_view text, std::size_t from, LeadByteRule lead);
// The last '\' or '/' before `end` (text.size() by default); npos if none.
std::size_t FindLastSeparator(std::string_view text, LeadByteRule lead, std::size_t end = std::string_view::npos);
// How many characters text holds: a two-byte character counts once.
std::size_t CharacterCount(std::string_view text, LeadByteRule lead);
// text cut after its first count characters (all of it when it holds no more), never inside one.
std::string_view FirstCharacters(std::string_view text, std::size_t count, LeadByteRule lead);
// True when the last character of text is '\' or '/' (a trail byte 0x5C is no separator).
bool EndsWithSeparator(std::string_view text, LeadByteRule lead);

// Windows: the process's ANSI code page (GetACP, IsDBCSLeadByte). Elsewhere: the code page that
// SetNarrowNameCodePage chose, ASCII until then.
AnsiCodePage ProcessCodePage();
// The UTF-16 characters text stands for in codePage: one MultiByteToWideChar on Windows, iconv
// elsewhere. A byte the code page does not define becomes U+FFFD, which matches nothing reserved.
std::u16string ToUtf16(std::string_view text, const AnsiCodePage& codePage);

}  // namespace zx
