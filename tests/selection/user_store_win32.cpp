#include "user_store_win32.h"

#include <array>

#include "package_manifest.h"

namespace zx::test {

std::string UserVendorFolder() {
  std::string folder = UserAppDataFolder();
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  return folder + "Velmora\\";
}

ClearedUserStore::ClearedUserStore() { RemoveTree(UserVendorFolder()); }
ClearedUserStore::~ClearedUserStore() { RemoveTree(UserVendorFolder()); }

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string FileText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ProfileValue(const std::string& path, const char* section, const char* key) {
  std::array<char, 256> value{};
  GetPrivateProfileStringA(section, key, "<missing>", value.data(), value.size(), path.c_str());
  return value.data();
}

std::vector<std::string> ProfileSectionLines(const std::string& path, const char* section) {
  std::array<char, 4096> lines{};
  GetPrivateProfileSectionA(section, lines.data(), lines.size(), path.c_str());
  std::vector<std::string> out;
  for (const char* p = lines.data(); *p != '\0'; p += out.back().size() + 1) out.emplace_back(p);
  return out;
}

void WriteUserPackage(std::uint32_t version, bool intact) {
  const std::string folder = UserPackageFolder(version);
  MakeDirectories(folder);
  PackageManifest manifest;
  manifest.packageVersion = version;
  manifest.entries.push_back(AddFixture(folder, "versioned_33.dll", "zandor.dll"));
  manifest.entries.push_back(AddFixture(folder, "versioned_34.dll", "zandor_helper.dll"));
  WriteManifest(folder, manifest);
  if (!intact) {
    std::vector<std::uint8_t> bytes = ReadFileBytes(folder + "zandor_helper.dll");
    bytes.at(0x50) ^= 0x01;  // inside the DOS stub text: version and size stay right
    WriteFileBytes(folder + "zandor_helper.dll", bytes);
  }
}

}  // namespace zx::test
