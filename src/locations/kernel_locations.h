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

inline constexpr std::size_t kAppDataBufferChars = 260;  // the shell's MAX_PATH buffer, in UTF-16 characters
inline constexpr std::size_t kAppDataMaxChars = 258;     // leaves room for the added backslash
// The ANSI file functions and the loader turn a narrow path into a buffer of MAX_PATH UTF-16
// characters, terminator included: a longer path is refused, or taken by some of them only.
inline constexpr std::size_t kLoaderPathMaxChars = 259;
// The executable's path is asked for in a buffer that grows to this many bytes: the longest path
// Windows has (32,767 UTF-16 characters) in any code page, and its terminator.
inline constexpr std::size_t kModulePathMaxBytes = 2 * 32768;

// Portable derivations.
// Store directory from the app-data folder; empty when appData is empty or longer than 258
// characters (a two-byte character counts once). The folder's last character, read by lead,
// decides whether a backslash is added.
std::string StoreDirectoryFromAppData(std::string_view appData, std::string_view productKey,
                                      std::string_view kernelFolderName, LeadByteRule lead);
// storeDir + version in unsigned decimal + backslash.
std::string PackageFolder(std::string_view storeDir, std::uint32_t version);
// The package folder of version + the kernel's name as the package's manifest lists it: the file
// bound when the update is used, named exactly as it was verified.
std::string UpdatedKernelPath(std::string_view storeDir, std::uint32_t version, std::string_view listedName);
// The folder of an executable's path, by characters: the last element and the separator before it
// go, a drive root ("C:\", "\") keeps its separator; "" for a bare name or an empty path.
std::string ExecutableFolder(std::string_view exePath, LeadByteRule lead);
// Executable folder + "\zandor.dll", whole; "" for an empty folder, which names no host's folder.
std::string DefaultKernelPathFromFolder(std::string_view exeFolder);
// True when path, in codePage, fits the loader and the ANSI file functions (kLoaderPathMaxChars).
bool LoaderTakesPath(std::string_view path, const AnsiCodePage& codePage);

// Windows: the store directory of the current user (creating its last level), "" when unavailable.
std::string GetKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName);
// Windows: the same directory for tools that only look: neither the application-data folder nor
// the store's last level is created, and the last-directory text is left alone.
std::string FindKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName);
// Windows: the installed kernel beside the host executable, from the executable's whole path; ""
// when that path cannot be had whole. Never a kernel of another folder: a cut path would name one.
std::string GetDefaultKernelPath();

}  // namespace zx
