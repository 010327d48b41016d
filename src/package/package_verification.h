// Whether a package folder holds exactly the files its manifest lists.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ansi_text.h"
#include "file_pins.h"
#include "manifest_cipher.h"
#include "package_manifest.h"
#include "package_libraries.h"
#include "package_signature.h"

namespace zx {

inline constexpr char kManifestFileName[] = "fileinfo.dat";

// Key of one package: bytes 0-11 of the build's constant, then the version, least significant
// byte first, so every package's manifest is encrypted under its own key.
ManifestKey MakePackageKey(const std::array<std::uint8_t, 16>& constant, std::uint32_t version);

// True for a path element that Windows opens as a device wherever it stands: CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9 (also with the superscript digits U+00B9, U+00B2, U+00B3), CONIN$ and
// CONOUT$, in any case, with or without an extension, and with trailing dots and spaces ignored
// ("COM2 .dll"). Judged on the characters the element stands for, as Windows judges it.
bool IsReservedDeviceName(std::u16string_view element);

// Why a name cannot be a package entry, or null when it can: names that would leave the package
// folder, that Windows would read differently than written or cannot open at all, or that open a
// device. Empty, absolute or rooted (\ or /), containing ':' or a zero byte, a ".." element, an
// element that is a reserved device name, holds a control character or one of < > " | ? *, or
// ends in a dot or a space. The name is read as characters of codePage: a trail byte 0x5C
// separates nothing, and a trail byte 0x7C is no '|'.
const char* EntryNameProblem(std::string_view name, const AnsiCodePage& codePage);
bool IsSafeEntryName(std::string_view name, const AnsiCodePage& codePage);
// The name as Windows compares file names: case folded (ASCII, Latin-1, Greek and Cyrillic
// letters), '/' as '\\'.
std::u16string FoldedEntryName(std::string_view name, const AnsiCodePage& codePage);
// The index of the first name that is not safe, or that names the same file as an earlier one
// for Windows (then *twin, when given, is that earlier one's index); names.size() when all pass.
std::size_t FirstRefusedEntryName(const std::vector<std::string>& names, const AnsiCodePage& codePage,
                                  std::size_t* twin = nullptr);

// True for the name of the kernel file at the package's top level, compared as Windows compares
// file names ("ZANDOR.DLL" is the kernel).
bool IsKernelEntryName(std::string_view name);

// The check at which a package failed; checks run in this order: the manifest, then every entry's
// name, then the kernel's listing, then the signature, and then the file checks entry by entry.
enum class PackageCheck {
  Passed,
  Manifest,
  PackageVersion,
  Rejected,
  EntryName,
  SystemLibrary,  // a listed name the loader takes from the system whatever the package holds
  KernelNotListed,
  Signature,  // only when signatures are required: fileinfo.sig missing, malformed or not valid
  Open,  // only when pinning: the file, or a folder on its path, could not be held
  FileVersion,
  VersionWord,
  Size,
  Digest,
  LibraryCycle,  // the listed libraries the kernel reaches import each other in a cycle
};

struct PackageVerdict {
  PackageCheck check = PackageCheck::Passed;
  std::size_t entry = 0;      // index of the failing entry for the per-file checks
  // Index of the first entry naming the kernel once the listing passed: the file to load is
  // folder + that entry's name, exactly as verified, for on a case-sensitive folder "ZANDOR.DLL"
  // and "zandor.dll" are two files.
  std::size_t kernelEntry = 0;
  PackageManifest manifest;   // as far as it was read
  // Once every file passed: what each listed file makes the loader load, and the listed libraries
  // to load before the kernel, leaves first (for LibraryCycle: the cycle).
  std::vector<ModuleImports> imports;
  LibraryPlan libraries;
  ManifestFailure manifestFailure;
  SignatureState signature = SignatureState::Missing;  // checked only when signatures are required
  // For Manifest and Open: another process holds the manifest, the file or a folder on its path
  // (a sharing or lock violation), so the package could not be checked now; it may well be sound.
  bool held = false;
  bool passed() const { return check == PackageCheck::Passed; }
};

// folder ends with the path separator; each file's path is folder + entry name, unchanged.
// With pins, each listed file is pinned just before its first check; on success they all stay
// pinned for the caller to release after loading, on failure they are released here. With
// signing, the package must also carry a valid fileinfo.sig, checked before any listed file is opened.
PackageVerdict VerifyPackageFolder(const std::string& folder, std::uint32_t version, bool reject,
                                   const std::array<std::uint8_t, 16>& keyConstant, FilePins* pins = nullptr,
                                   const PackageSigning* signing = nullptr);

// The package of version in the kernel store storeDir (its package folder), as above.
PackageVerdict VerifyKernelPackage(std::string_view storeDir, std::uint32_t version, bool reject,
                                   const std::array<std::uint8_t, 16>& keyConstant, FilePins* pins = nullptr,
                                   const PackageSigning* signing = nullptr);

}  // namespace zx
