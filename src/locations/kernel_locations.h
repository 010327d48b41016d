// Where kernel files live: the per-user kernel store and the installed kernel beside the host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ansi_text.h"

namespace zx {

inline constexpr char kVendorPrefix[] = "Velmora\\";
inline constexpr char kProductKey[] = "VELTRA";
inline constexpr char kKernelFolderName[] = "\\ZandorKernel\\";
inline constexpr char kKernelFileName[] = "zandor.dll";
inline constexpr char kDefaultKernelSuffix[] = "\\zandor.dll";
inline constexpr char kSettingsFileName[] = "kernel.ini";

inline constexpr std::size_t kAppDataBufferChars = 260;  // the shell's MAX_PATH buffer
inline constexpr std::size_t kAppDataMaxChars = 258;     // leaves room for the added backslash
inline constexpr std::size_t kModulePathChars = 260;     // default kernel path, terminator excluded

// Portable derivations.
// Store directory from the app-data folder; empty when appData is empty or longer than 258. The
// folder's last character, read by lead, decides whether a backslash is added.
std::string StoreDirectoryFromAppData(std::string_view appData, std::string_view productKey,
                                      std::string_view kernelFolderName, LeadByteRule lead);
// storeDir + version in unsigned decimal + backslash.
std::string PackageFolder(std::string_view storeDir, std::uint32_t version);
// The package folder of version + the kernel's name as the package's manifest lists it: the file
// bound when the update is used, named exactly as it was verified.
std::string UpdatedKernelPath(std::string_view storeDir, std::uint32_t version, std::string_view listedName);
// Executable folder + "\zandor.dll", cut to 260 characters.
std::string DefaultKernelPathFromFolder(std::string_view exeFolder);

// Windows: the store directory of the current user (creating its last level), "" when unavailable.
std::string GetKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName);
// Windows: the same directory for tools that only look: neither the application-data folder nor
// the store's last level is created, and the last-directory text is left alone.
std::string FindKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName);
// Windows: the installed kernel beside the host executable.
std::string GetDefaultKernelPath();

}  // namespace zx
