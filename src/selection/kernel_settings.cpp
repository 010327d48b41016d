#include "kernel_settings.h"

#include <cstdint>
#include <limits>
#include <string>

namespace zx {

std::vector<std::string_view> ProfileListEntries(const char* list, std::size_t capacity) {
  std::vector<std::string_view> entries;
  std::size_t pos = 0;
  while (pos < capacity && list[pos] != '\0') {
    std::size_t end = pos;
    while (end < capacity && list[end] != '\0') ++end;
    if (end == capacity) break;  // no terminator inside the buffer: never read past it
    entries.emplace_back(list + pos, end - pos);
    pos = end + 1;
  }
  return entries;
}

std::size_t NextProfileListBytes(std::size_t bytes) {
  if (bytes >= kProfileListMaxBytes) return 0;
  return bytes * 2 < kProfileListMaxBytes ? bytes * 2 : kProfileListMaxBytes;
}

bool ProfileListWhole(std::uint32_t returned, std::size_t bytes) { return bytes >= 2 && returned < bytes - 2; }

bool ProfileFunctionsKeepWhole(std::string_view bytes) {
  const bool le = bytes.starts_with("\xFF\xFE"), be = bytes.starts_with("\xFE\xFF");
  if (le || be) {
    // Character by character; a last odd byte is no character and holds no NUL.
    for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
      if (bytes[at] == '\0' && bytes[at + 1] == '\0') return false;
    }
    return true;
  }
  // UTF-8 with its mark, or ANSI: a NUL byte is a NUL character either way.
  return bytes.find('\0') == std::string_view::npos;
}

void KernelSettings::AddSectionLines(std::string_view section, const char* lines, std::size_t capacity) {
  for (std::string_view line : ProfileListEntries(lines, capacity)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string mapKey(section);
    mapKey += line.substr(0, eq);
    // emplace keeps an existing entry: the first value of a map key wins.
    values_.emplace(std::move(mapKey), std::string(line.substr(eq + 1)));
  }
}

std::int32_t KernelSettings::GetInt(std::string_view section, std::string_view key) const {
  std::string mapKey(section);
  mapKey += key;
  const auto it = values_.find(mapKey);
  return it == values_.end() ? 0 : ParseSettingInt(it->second);
}

std::int32_t ParseSettingInt(std::string_view text) {
  // strtol in the C locale, independent of the width of long: blanks, a sign, decimal digits up to
  // the first other character, saturating at the signed 32-bit limits.
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMinMagnitude = kMax + 1;
  std::size_t i = 0;
  auto isBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::int64_t limit = negative ? kMinMagnitude : kMax;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;  // stays small enough that *10 cannot overflow
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace zx
