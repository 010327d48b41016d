// Any bytes as a kernel.ini that install rewrites: the rewrite never crashes, and either it is
// refused (a text this tool does not read as the profile functions do, or one where another line
// shadows a new value) or its output reads as the four planned values with every other setting
// kept, and rewriting that output again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kernel_settings_text.h"
#include "selection_policy.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The map key a setting of before has after the rewrite, which names the section [kernel] exactly
// as the library looks it up; "" for the planned keys, which the rewrite replaces.
std::string KeptKey(const std::string& mapKey, bool& mayMove) {
  const std::string_view section = zx::kKernelSection;
  mayMove = mapKey.size() >= section.size() && SameIgnoringAsciiCase(std::string_view(mapKey).substr(0, section.size()), section);
  if (!mayMove) return mapKey;
  const std::string_view key = std::string_view(mapKey).substr(section.size());
  for (const char* planned : {zx::kStrategyKey, zx::kVersionKey, zx::kFlagKey, zx::kOriginVersionKey}) {
    if (SameIgnoringAsciiCase(key, planned)) return {};
  }
  return zx::SettingsMapKey(section, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first four bytes choose the version, so that any number, negative ones included, is planned.
  std::int32_t version = 123;
  if (size >= 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, data, 4);
    version = static_cast<std::int32_t>(word);
    data += 4;
    size -= 4;
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zx::tool::SettingValue values[] = {
      {zx::kStrategyKey, 1}, {zx::kVersionKey, version}, {zx::kFlagKey, 0}, {zx::kOriginVersionKey, 33}};
  if (!zx::tool::UnmirroredSettingsText(text).empty()) return 0;  // refused, never rewritten

  const std::string rewritten = zx::tool::WithKernelValues(text, values);
  zx::KernelSettings before, after;
  zx::tool::LoadSettingsText(text, before);
  zx::tool::LoadSettingsText(rewritten, after);
  const zx::SelectionSettings read = zx::ReadSelectionSettings(after);
  if (read.strategy != 1 || read.version != version || read.flag != 0 || read.originVersion != 33) {
    return 0;  // another line shadows a value: install refuses this file
  }
  // Every setting the four do not replace reads as it did.
  // A map key that begins with the section's name in another case may be a line of [kernel], now
  // under the name the library looks up, or of a section that only begins so, left as it was.
  for (const auto& [key, value] : before.values()) {
    bool mayMove = false;
    const std::string kept = KeptKey(key, mayMove);
    if (kept.empty()) continue;
    const auto moved = after.values().find(kept);
    const auto stayed = after.values().find(key);
    Require((moved != after.values().end() && moved->second == value) ||
            (mayMove && stayed != after.values().end() && stayed->second == value));
  }
  Require(zx::tool::UnmirroredSettingsText(rewritten).empty());
  Require(zx::tool::WithKernelValues(rewritten, values) == rewritten);
  return 0;
}
