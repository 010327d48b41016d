// zandorex-tool's commands as functions of their arguments and two streams, so that tests call
// them exactly as the console program does.
#pragma once
#include <array>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "command_row.h"
#include "exit_status.h"

namespace zx::tool {

// "zandorex-tool VERSION", the commit, and the fingerprints of the build's manifest key and package
// signing key, one per line.
std::string VersionText();
// "sha256 <64 hexadecimal digits>" of a package public key as a DER SubjectPublicKeyInfo.
std::string PublicKeyFingerprint(const std::array<std::uint8_t, 64>& key);

// Every command's row, in the order the overview lists them.
std::span<const CommandRow* const> CommandTable();

// args[0] is the command name; "help CMD" is "CMD --help".
int RunTool(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace zx::tool
