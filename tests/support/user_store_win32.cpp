/*
 * Arranges the kernel store under the user's application data and reads its state back for
 * assertions. The vendor and store paths build on the shell's answer and stay empty when it is
 * empty, which the creating and clearing functions check before touching the disk. Packages are
 * copied first and listed afterwards; settings are written as plain text but read through the
 * profile functions. The disk is the only shared state, so tests using it must not overlap.
 */
#include "user_store.h"

#include <shlobj.h>

#include <array>

#include "package_manifest.h"

namespace zx::test {

std::string UserAppDataFolder() {
  char buffer[MAX_PATH] = {};
  // TRUE asks the shell to create the folder if it is missing. The zeroed buffer reads as "" if
  // the call writes nothing.
  SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, TRUE);
  return buffer;
}

std::string UserVendorFolder() {
  std::string folder = UserAppDataFolder();
  if (folder.empty()) return folder;
  if (folder.back() != '\\') folder += '\\';
  return folder + "Velmora\\";
}

std::string UserKernelStore() {
  const std::string vendor = UserVendorFolder();
  if (vendor.empty()) return vendor;
  return vendor + "VELTRA\\ZandorKernel\\";
}

std::string UserPackageFolder(std::uint32_t version) {
  return UserKernelStore() + std::to_string(version) + '\\';
}

std::string CreateUserKernelStore() {
  const std::string store = UserKernelStore();
  if (store.empty() || !MakeDirectories(store)) return {};
  return store;
}

void ClearUserStore() {
  // Without app data the vendor folder would be a path from the drive's root.
  const std::string vendor = UserVendorFolder();
  if (!vendor.empty()) RemoveTree(vendor);
}

bool WriteUserPackage(std::uint32_t version, const std::vector<PackageFile>& files) {
  if (CreateUserKernelStore().empty()) return false;
  const std::string folder = UserPackageFolder(version);
  PackageManifest manifest;
  manifest.packageVersion = version;
  manifest.label = "test package";
  for (const PackageFile& file : files) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(file.source);
    // An empty read stands for a missing source, so a file of zero bytes cannot be packaged this
    // way.
    if (bytes.empty() || !WriteFileBytes(folder + file.name, bytes)) return false;
    manifest.entries.push_back(EntryForFile(folder, file.name));
  }
  // Written last, once every entry has been taken from the copy in the package folder.
  return WriteManifest(folder, manifest);
}

void WriteVersionedPackage(std::uint32_t version, bool intact) {
  WriteUserPackage(version, {{FixturePath("versioned_33.dll"), "zandor.dll"},
                             {FixturePath("versioned_34.dll"), "zandor_helper.dll"}});
  if (!intact) {
    const std::string helper = UserPackageFolder(version) + "zandor_helper.dll";
    // The manifest already holds the digest of the unchanged file. If the helper was never
    // written, at() throws on the empty vector.
    std::vector<std::uint8_t> bytes = ReadFileBytes(helper);
    bytes.at(0x50) ^= 0x01;  // inside the DOS stub text: version and size stay right
    WriteFileBytes(helper, bytes);
  }
}

bool WriteUserSettings(std::int32_t strategy, std::int32_t version, std::int32_t flag, std::int32_t originVersion) {
  const std::string store = CreateUserKernelStore();
  if (store.empty()) return false;
  const std::string text = "[kernel]\r\nstrategy=" + std::to_string(strategy) + "\r\nversion=" +
                           std::to_string(version) + "\r\nflag=" + std::to_string(flag) +
                           "\r\norigin_version=" + std::to_string(originVersion) + "\r\n";
  // Replaces the whole file, so keys or sections left by an earlier write do not survive.
  return WriteFileBytes(store + "kernel.ini", text);
}

std::string ReadStrategyText() {
  char value[64] = {};
  GetPrivateProfileStringA("kernel", "strategy", "", value, sizeof value, (UserKernelStore() + "kernel.ini").c_str());
  return value;
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included; without the first test
  // a missing path would pass as a folder.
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
  // The default text tells an absent key from one with an empty value. Values are cut at 255
  // characters.
  GetPrivateProfileStringA(section, key, "<missing>", value.data(), value.size(), path.c_str());
  return value.data();
}

std::vector<std::string> ProfileSectionLines(const std::string& path, const char* section) {
  std::array<char, 4096> lines{};
  GetPrivateProfileSectionA(section, lines.data(), lines.size(), path.c_str());
  std::vector<std::string> out;
  // The lines lie end to end, each with its null, and an empty one ends the list: for a=1 and b=2
  // the pointer goes from 0 to 4 to 8 and stops. A missing section gives no lines.
  for (const char* p = lines.data(); *p != '\0'; p += out.back().size() + 1) out.emplace_back(p);
  return out;
}

}  // namespace zx::test
