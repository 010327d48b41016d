// How the tool writes bytes and raw texts: manifest texts are bytes, so every byte outside
// printable ASCII is escaped and the output stays one line per item and valid JSON.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "package_manifest.h"

namespace zx::tool {

std::string Hex(std::span<const std::uint8_t> bytes);
// A name or label for a line of text: as it is when it is printable ASCII without blanks or
// quotes, otherwise in double quotes with \" and \xHH for the other bytes. On Linux with a chosen
// code page, a name that converts is shown in UTF-8 when it has no blanks, quotes or controls.
std::string Shown(std::string_view text);
// A JSON string; bytes outside printable ASCII become \u00HH (each byte one code point).
std::string JsonString(std::string_view text);

// Where reading a manifest stopped, and why, in one line. fileSize is QueryFileSize of the file;
// partial is the manifest as far as the reader got.
std::string DescribeManifestFailure(const ManifestFailure& why, std::uint64_t fileSize,
                                    const PackageManifest& partial);

}  // namespace zx::tool
