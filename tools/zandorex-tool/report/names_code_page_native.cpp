#include <algorithm>

#include "names_code_page.h"
#include "narrow_names_native.h"
#include "package_listing.h"
#include "report_text.h"
#include "store_files.h"
#include "store_names.h"

namespace zx::tool {

bool ApplyCodePageOption(const std::string* text, std::string& path, std::string& error) {
  if (text == nullptr) return true;
  std::uint32_t codePage = 0;
  if (!ParseVersion(*text, codePage) || LeadByteRuleOf(codePage) == nullptr) {
    return error = "--code-page needs 932, 936, 949, 950 or 1250-1258, got \"" + *text + "\"", false;
  }
  if (!SetNarrowNameCodePage(codePage)) return error = "iconv cannot convert code page " + *text, false;
  std::string converted;
  if (!Utf8ToNarrowName(path, converted)) {
    return error = "the path " + path + " cannot be written in code page " + *text, false;
  }
  path = std::move(converted);
  return true;
}

void ResetCodePage() { ResetNarrowNameCodePage(); }

namespace {

std::string Unwritable(const std::string& utf8) {
  const unsigned codePage = ProcessCodePage().id;
  return Shown(utf8) + ": " +
         (codePage == 0 ? std::string("a name outside ASCII; give --code-page N, the clients' ANSI code page, to write "
                                      "it as they read it")
                        : "has no form in code page " + std::to_string(codePage) +
                              ", so no client of that code page could open it");
}

}  // namespace

bool NameFromArgument(std::string& name, std::string& error) {
  std::string converted;
  if (!Utf8ToNarrowName(name, converted)) return error = Unwritable(name), false;
  name = std::move(converted);
  return true;
}

bool ListPackageFiles(const std::string& folder, std::vector<std::string>& names, std::string& error) {
  std::vector<std::string> found;
  if (!ListFilesBelow(folder, found, error)) return false;
  for (const std::string& utf8 : found) {
    std::string name;
    if (!Utf8ToNarrowName(utf8, name)) return error = Unwritable(utf8), false;
    // Converted first, then separated: the code page's bytes may hold 0x5C only inside a character.
    std::replace(name.begin(), name.end(), '/', '\\');
    if (!IsPackageListingExtra(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return true;
}

bool NameForDisplay(std::string_view name, std::string& display) {
  return ProcessCodePage().id != 0 && NarrowNameToUtf8(name, display);
}

}  // namespace zx::tool
