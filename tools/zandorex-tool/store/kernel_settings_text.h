// kernel.ini as text: the install's one-step rewrite builds the whole new file from the current one,
// and a build server without the profile functions reads it back the way they read it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kernel_settings.h"

namespace zx::tool {

struct SettingValue {
  std::string_view key;
  std::int32_t value = 0;
};

// Why the profile functions would read text otherwise than this file's reader and rewrite do
// (UTF-16, NUL bytes); "" when they read it alike. Such a file is refused, never rewritten.
std::string UnmirroredSettingsText(std::string_view text);

// text with each value set in section [kernel], every other section, line and key kept in order.
// Section and key names match without regard to case and blanks, as the profile functions match
// them; the section header and each set key are written exactly as the library looks them up
// ("[kernel]", "strategy="), and later duplicates of a set key in that section are dropped. A
// missing section is added at the end, missing keys after the section's last line. CR LF, LF and a
// lone CR each end a line; the new text ends every line with LF when the file used LF alone, with
// CR LF otherwise. A leading UTF-8 mark is skipped and kept.
std::string WithKernelValues(std::string_view text, std::span<const SettingValue> values);

// Fills settings from text as the profile functions would deliver it to KernelSettings: section
// names and lines in file order, blanks around names, keys and values trimmed, comment lines
// skipped, a section repeated under another case read from its first occurrence, line ends and a
// leading UTF-8 mark taken as for WithKernelValues.
void LoadSettingsText(std::string_view text, KernelSettings& settings);

}  // namespace zx::tool
