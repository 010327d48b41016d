// Which ANSI code page the names of a package are in. On Windows it is the system's own, and the
// tool reads and writes names exactly as the library will see them, with no conversion. A Linux
// build server has file names in UTF-8: --code-page N says which code page the clients use, and
// the tool then works in it as a Windows process of that code page would, converting only where a
// name meets the server's file system or terminal.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "ansi_text.h"

namespace zx::tool {

// Applies the code page named by option (--code-page N) when given, and converts path (a command's file or folder argument) into
// that code page, so that from then on every text of the command is in it, as in a Windows process
// of that code page (ProcessCodePage reads them). False, with a message, for a code page that cannot be used here or a path that
// has no form in it. Without the option names stay as they are, and on Linux only ASCII names
// can be written to a package.
bool ApplyCodePageOption(const std::string* option, std::string& path, std::string& error);
// Back to no chosen code page, before each command: nothing carries over from one to the next.
void ResetCodePage();

// A package name given on the command line (--files), in the names' code page; false, with the
// reason, when it has no form there (on Linux without --code-page: when it is not ASCII).
bool NameFromArgument(std::string& name, std::string& error);

// Every regular file below folder, as package names (bytes in the names' code page, backslashes
// between the levels) in byte order, leaving out the manifest, the signature and their temporary
// files. False, with the name and the reason, when a name cannot be written in that code page.
bool ListPackageFiles(const std::string& folder, std::vector<std::string>& names, std::string& error);

// A name from a manifest as the terminal should show it, or false when it is best shown as bytes:
// on Linux with a chosen code page, the name converted to UTF-8.
bool NameForDisplay(std::string_view name, std::string& display);

}  // namespace zx::tool
