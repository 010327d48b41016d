// The current user's kernel store as the tests arrange it, found with the shell independently of the
// product so that tests notice when the product looks somewhere else: cleared before and after each
// test, packages and kernel.ini written with the project's own manifest code, settings read back
// through the profile functions. Tests that use it hold the CTest resource lock "kernel_store".
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "package_builder.h"

namespace zx::test {

// The current user's roaming application-data folder, as the shell reports it.
std::string UserAppDataFolder();
// <app data>\Velmora\ : removing it clears every store level below it.
std::string UserVendorFolder();
// <app data>\Velmora\VELTRA\ZandorKernel\ of the current user; creates nothing.
std::string UserKernelStore();
// UserKernelStore() + version in decimal + '\'.
std::string UserPackageFolder(std::uint32_t version);

// The store directory with every level created, ending with a backslash; "" when unavailable.
std::string CreateUserKernelStore();
// Removes the whole vendor folder, leaving no trace for the next test; nothing without app data.
void ClearUserStore();

// Clears the store on construction and destruction.
struct ClearedUserStore {
  ClearedUserStore() { ClearUserStore(); }
  ~ClearedUserStore() { ClearUserStore(); }
  ClearedUserStore(const ClearedUserStore&) = delete;
  ClearedUserStore& operator=(const ClearedUserStore&) = delete;
};

struct PackageFile {
  std::string source;  // file to copy into the package
  std::string name;    // its name inside the package folder
};

// Copies the files into the package folder of version and writes its fileinfo.dat; false on failure.
bool WriteUserPackage(std::uint32_t version, const std::vector<PackageFile>& files);
// A package of version whose manifest lists a versioned kernel and a second versioned library; with
// intact false, one listed file is changed after the manifest was written.
void WriteVersionedPackage(std::uint32_t version, bool intact);

// Writes section kernel of kernel.ini: strategy, version, flag, origin_version.
bool WriteUserSettings(std::int32_t strategy, std::int32_t version, std::int32_t flag, std::int32_t originVersion);
// The strategy key as kernel.ini holds it, "" when missing.
std::string ReadStrategyText();

bool FolderExists(const std::string& path);
// The file's bytes as text, so that a changed settings file shows readably in a failure.
std::string FileText(const std::string& path);
bool FileExists(const std::string& path);

// The value as the profile functions read it; "<missing>" when the key is absent.
std::string ProfileValue(const std::string& path, const char* section, const char* key);
// The lines of a section as the profile functions list them.
std::vector<std::string> ProfileSectionLines(const std::string& path, const char* section);

}  // namespace zx::test
