#include "kernel_settings_text.h"

#include <optional>
#include <vector>

#include "ascii_case.h"
#include "selection_policy.h"

namespace zx::tool {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Lines without their ending; a last line without an ending still counts. CR LF, LF and a lone CR
// each end a line, as the profile functions take them.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return lines;
}

// The name of a section header line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trimmed(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trimmed(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = Trimmed(line);
  return !line.empty() && line.front() == ';';
}

// The key of a key=value line, or nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
  if (IsComment(line)) return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trimmed(line.substr(0, eq));
}

}  // namespace

std::string UnmirroredSettingsText(std::string_view text) {
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return "it is UTF-16 text";
  if (text.find('\0') != std::string_view::npos) return "it holds NUL bytes";
  return {};
}

std::string WithKernelValues(std::string_view text, std::span<const SettingValue> values) {
  // The mark that says UTF-8 is no part of the first line, and stays at the front.
  const bool bom = text.starts_with(kUtf8Bom);
  if (bom) text.remove_prefix(kUtf8Bom.size());
  const std::string_view newline = text.find('\n') == std::string_view::npos || text.find("\r\n") != std::string_view::npos
                                       ? std::string_view("\r\n")
                                       : std::string_view("\n");
  const std::vector<std::string_view> lines = SplitLines(text);
  auto setLine = [&values](std::size_t i) { return std::string(values[i].key) + "=" + std::to_string(values[i].value); };

  std::size_t section = lines.size();
  for (std::size_t i = 0; i < lines.size() && section == lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (name && EqualIgnoringAsciiCase(*name, kKernelSection)) section = i;
  }

  std::vector<std::string> out;
  if (section == lines.size()) {
    out.assign(lines.begin(), lines.end());
    out.push_back(std::string("[") + kKernelSection + "]");
    for (std::size_t k = 0; k < values.size(); ++k) out.push_back(setLine(k));
  } else {
    std::size_t end = section + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    out.assign(lines.begin(), lines.begin() + std::ptrdiff_t(section));
    out.push_back(std::string("[") + kKernelSection + "]");
    std::vector<bool> written(values.size(), false);
    std::size_t lastContent = out.size();  // insertion point for missing keys: after the last non-blank line
    for (std::size_t i = section + 1; i < end; ++i) {
      const auto key = KeyName(lines[i]);
      std::size_t k = values.size();
      for (std::size_t j = 0; key && j < values.size() && k == values.size(); ++j) {
        if (EqualIgnoringAsciiCase(*key, values[j].key)) k = j;
      }
      if (k == values.size()) {
        out.emplace_back(lines[i]);
      } else if (!written[k]) {
        written[k] = true;
        out.push_back(setLine(k));
      } else {
        continue;  // a later duplicate: the profile functions would never read it
      }
      if (!Trimmed(out.back()).empty()) lastContent = out.size();
    }
    std::vector<std::string> missing;
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!written[k]) missing.push_back(setLine(k));
    }
    out.insert(out.begin() + std::ptrdiff_t(lastContent), missing.begin(), missing.end());
    out.insert(out.end(), lines.begin() + std::ptrdiff_t(end), lines.end());
  }

  std::string result(bom ? kUtf8Bom : std::string_view());
  for (const std::string& line : out) {
    result += line;
    result += newline;
  }
  return result;
}

void LoadSettingsText(std::string_view text, KernelSettings& settings) {
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  const std::vector<std::string_view> lines = SplitLines(text);
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (!name) continue;
    bool repeated = false;
    for (std::string_view s : seen) repeated = repeated || EqualIgnoringAsciiCase(s, *name);
    if (repeated) continue;
    seen.push_back(*name);
    // The section's lines as the profile functions list them: NUL-ended, closed by an empty one.
    std::string list;
    for (std::size_t j = i + 1; j < lines.size() && !SectionName(lines[j]); ++j) {
      const auto key = KeyName(lines[j]);
      if (!key) continue;
      list += *key;
      list += '=';
      list += Trimmed(lines[j].substr(lines[j].find('=') + 1));
      list += '\0';
    }
    list += '\0';
    settings.AddSectionLines(*name, list.data(), list.size());
  }
}

}  // namespace zx::tool
