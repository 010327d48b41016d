// The current user's kernel store as the selection tests arrange it: cleared before and after each
// test, settings files written and read back through the profile functions.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "package_builder.h"

namespace zx::test {

// <app data>\Velmora\ : removing it clears every store level below it.
std::string UserVendorFolder();

// Removes the vendor folder on construction and destruction.
struct ClearedUserStore {
  ClearedUserStore();
  ~ClearedUserStore();
  ClearedUserStore(const ClearedUserStore&) = delete;
  ClearedUserStore& operator=(const ClearedUserStore&) = delete;
};

bool FolderExists(const std::string& path);
// The file's bytes as text, so that a changed settings file shows readably in a failure.
std::string FileText(const std::string& path);
bool FileExists(const std::string& path);

// The value as the profile functions read it; "<missing>" when the key is absent.
std::string ProfileValue(const std::string& path, const char* section, const char* key);
// The lines of a section as the profile functions list them.
std::vector<std::string> ProfileSectionLines(const std::string& path, const char* section);

// A package of version in the user's store whose manifest lists a versioned kernel and a second
// versioned library; with intact false, one listed file is changed after the manifest was written.
void WriteUserPackage(std::uint32_t version, bool intact);

}  // namespace zx::test
