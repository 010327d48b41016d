#include <windows.h>

#include <algorithm>

#include "code_page_option.h"
#include "package_listing.h"
#include "report_text.h"
#include "win32_handles.h"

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

std::wstring ToWide(const std::string& narrow) {
  const std::u16string wide = ToUtf16(narrow, ProcessCodePage());
  return std::wstring(wide.begin(), wide.end());
}

// Walks folder (wide, ending with a backslash) below root; relative names in wide.
bool Walk(const std::wstring& folder, const std::wstring& relative, std::vector<std::wstring>& found, DWORD& failure) {
  WIN32_FIND_DATAW entry;
  const UniqueFind search(FindFirstFileW((folder + relative + L"*").c_str(), &entry));
  if (!search) {
    failure = GetLastError();
    return failure == ERROR_FILE_NOT_FOUND;
  }
  bool ok = true;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      // A junction or link is not followed: what it leads to is not in the package.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) ok = Walk(folder, relative + name + L"\\", found, failure);
    } else {
      found.push_back(relative + name);
    }
  } while (ok && FindNextFileW(search.get(), &entry));
  return ok;
}

}  // namespace

bool ApplyCodePageOption(const CommandLine& line, std::string&, std::string& error) {
  const std::string* text = line.value("--code-page");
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
  std::vector<std::wstring> found;
  DWORD failure = 0;
  if (!Walk(ToWide(folder), L"", found, failure)) {
    return error = "cannot list " + folder + ": error " + std::to_string(failure), false;
  }
  for (const std::wstring& wide : found) {
    std::string name;
    if (!ToAnsi(wide, name)) {
      std::string utf8(std::size_t(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), int(utf8.size()), nullptr, nullptr);
      if (!utf8.empty()) utf8.pop_back();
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
