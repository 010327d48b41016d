#include <windows.h>

#include <algorithm>

#include "names_code_page.h"
#include "package_listing.h"
#include "report_text.h"
#include "store_files.h"
#include "store_names.h"

namespace zx::tool {
namespace {

// The ANSI form of a wide name, exactly; false when a character has none in this code page (it
// would come out as '?' or a look-alike, naming some other file or none).
bool ToAnsi(const std::wstring& wide, std::string& narrow) {
  narrow.clear();
  if (wide.empty()) return true;
  BOOL usedDefault = FALSE;
  const UINT cp = GetACP();
  // A system whose ANSI code page is UTF-8 holds every character, and refuses the default-character
  // check: there an invalid sequence is what fails the conversion.
  const bool utf8 = cp == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL* used = utf8 ? nullptr : &usedDefault;
  const int n = WideCharToMultiByte(cp, flags, wide.data(), int(wide.size()), nullptr, 0, nullptr, used);
  if (n <= 0 || usedDefault) return false;
  narrow.resize(std::size_t(n));
  WideCharToMultiByte(cp, flags, wide.data(), int(wide.size()), narrow.data(), n, nullptr, used);
  return !usedDefault;
}

std::wstring FromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

}  // namespace

bool ApplyCodePageOption(const std::string* text, std::string&, std::string& error) {
  if (text == nullptr) return true;
  std::uint32_t codePage = 0;
  if (ParseVersion(*text, codePage) && codePage == GetACP()) return true;
  error = "--code-page " + *text + ": this tool reads and writes names in this system's ANSI code page, " +
          std::to_string(GetACP()) + "; run it on a system of the clients' code page, or use the Linux tool";
  return false;
}

void ResetCodePage() {}

bool NameFromArgument(std::string&, std::string&) { return true; }

bool ListPackageFiles(const std::string& folder, std::vector<std::string>& names, std::string& error) {
  // Listed in wide characters and converted once, so that a name the code page cannot hold is
  // refused here instead of being listed as '?' and then not found.
  std::vector<std::string> found;
  if (!ListFilesBelow(folder, found, error)) return false;
  for (std::string& utf8 : found) {
    std::replace(utf8.begin(), utf8.end(), '/', '\\');  // no code page has '/' inside a character
    std::string name;
    if (!ToAnsi(FromUtf8(utf8), name)) {
      error = Shown(utf8) + " (UTF-8): has no form in this system's ANSI code page, " + std::to_string(GetACP()) +
              ", so the library could not open it by name";
      return false;
    }
    if (!IsPackageListingExtra(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return true;
}

bool NameForDisplay(std::string_view, std::string&) { return false; }

}  // namespace zx::tool
