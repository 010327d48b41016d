/*
 * Builds the texts the exports hand to the kernel and tests the arguments they depend on.
 * HasInitTexts must pass before InitJson runs, since InitJson reads all four fields, each bounded
 * and then escaped. No state is kept between calls, so each result depends on the arguments alone.
 */
#include "export_adapters.h"

#include <cstring>

#include "ascii_case.h"

namespace zx {

bool HasInitTexts(const InitInfo* info) {
  return info != nullptr && info->StructSize >= ZANDOREX_INIT_INFO_BYTES;
}

void AppendJsonEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : text) {
    // Unsigned, because a signed char from 0x80 up is negative and would pass the control
    // character test below.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
}

namespace {

// A field the host failed to terminate still ends at the field's edge.
std::string_view FieldText(const char (&field)[ZANDOREX_INIT_TEXT_BYTES]) {
  return {field, strnlen(field, sizeof field)};
}

}  // namespace

std::string InitJson(const InitInfo& info) {
  std::string json = "{\"AppVersion\":\"";
  AppendJsonEscaped(json, FieldText(info.AppVersion));
  json += "\",\"OsVersion\":\"";
  AppendJsonEscaped(json, FieldText(info.OsVersion));
  json += "\",\"GUID\":\"";
  AppendJsonEscaped(json, FieldText(info.GUID));
  json += "\",\"DeviceID\":\"";
  AppendJsonEscaped(json, FieldText(info.DeviceID));
  json += "\",\"Platform\":";
  // Written without quotes, so the kernel reads a JSON number.
  json += std::to_string(kInitPlatform);
  json += '}';
  return json;
}

std::string TaskKey(std::int64_t number, const char* text) {
  if (number != 0) return std::to_string(number);
  if (text == nullptr) return {};
  const std::string_view url = text;
  const auto slash = url.rfind('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view last = url.substr(slash + 1);
  // With no '.', find returns npos and substr keeps the whole element; "dir/abc.320.mp4" gives
  // "abc".
  return std::string(last.substr(0, last.find('.')));
}

std::string JoinedCacheName(const char* name, const char* extension) {
  // The dot is added even when both texts are null, which gives ".".
  std::string joined = name != nullptr ? name : "";
  joined += '.';
  if (extension != nullptr) joined += extension;
  return joined;
}

bool IsCacheDirKey(const char* key) {
  static constexpr std::string_view kCacheDir = "cache_dir";
  if (key == nullptr) return false;
  // A key is read no further than one byte past the name's length: a longer one is another key
  // either way, and the host's string is not walked to its end.
  std::size_t length = 0;
  while (length <= kCacheDir.size() && key[length] != '\0') ++length;
  // A longer key arrives as 10 characters against the name's 9, so it cannot match.
  return EqualIgnoringAsciiCase(std::string_view(key, length), kCacheDir);
}

}  // namespace zx
