// The arguments the exports derive before they reach the kernel. Portable: no OS call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "zandorEx.h"

namespace zx {

inline constexpr std::int32_t kInitPlatform = 10204;  // the platform number the kernel expects from this host

// True when info is present and the host supplied all four texts (StructSize 516 or more).
bool HasInitTexts(const InitInfo* info);

// {"AppVersion":…,"OsVersion":…,"GUID":…,"DeviceID":…,"Platform":10204}. Each text is read within its
// 128-byte field only and inserted JSON-escaped, never cut, so the kernel always receives valid JSON.
std::string InitJson(const InitInfo& info);

// Appends text to out as the inside of a JSON string: quote, backslash and control characters escaped,
// every other byte unchanged.
void AppendJsonEscaped(std::string& out, std::string_view text);

// The task key of ZDP2P_NewTask: a nonzero number in signed decimal; otherwise the last element of
// the URL-like text up to its first '.', empty when there is none (also for a null text).
std::string TaskKey(std::int64_t number, const char* text);

// "name.extension", uncut; a null text counts as empty.
std::string JoinedCacheName(const char* name, const char* extension);

// True for "cache_dir" in any ASCII letter case; false for null.
bool IsCacheDirKey(const char* key);

// A 64-bit number from its two stack words, low word first.
constexpr std::int64_t Int64FromWords(std::uint32_t low, std::uint32_t high) {
  return std::int64_t(std::uint64_t(high) << 32 | low);
}

// The kernel's signed 32-bit result widened by copying its top bit into the upper half.
constexpr std::int64_t WidenSigned(std::uint32_t word) { return std::int32_t(word); }

}  // namespace zx
