// Build servers: package names are bytes in the clients' ANSI code page, while the server's own
// file names are UTF-8. The tool says once which code page the clients use; every name it then
// reads from or writes to a manifest is converted on its way to and from the file system.
#pragma once
#include <string>
#include <string_view>

namespace zx {

// False, changing nothing, for a code page without a lead-byte rule here or unknown to iconv.
bool SetNarrowNameCodePage(unsigned codePage);
// Back to ASCII names, unconverted.
void ResetNarrowNameCodePage();
// A package name (bytes of the chosen code page) as UTF-8; false when a byte is no character
// there. Without a chosen code page the bytes pass unchanged.
bool NarrowNameToUtf8(std::string_view name, std::string& utf8);
// A UTF-8 file name as bytes of the chosen code page; false when a character has no exact form
// there. Without a chosen code page only ASCII passes.
bool Utf8ToNarrowName(std::string_view utf8, std::string& name);

}  // namespace zx
