// Files, folders and the roaming folder through the wide functions, for tests whose paths hold
// characters of a double-byte code page or are longer than MAX_PATH: the narrow helpers of the
// test support go through conversions and buffers of their own.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "package_manifest.h"

namespace zx::test {

// ansi in the process's code page as UTF-16.
std::wstring Wide(const std::string& ansi);
// Creates every missing level of path; true when it is a folder afterwards.
bool MakeFolders(const std::wstring& path);
// Writes bytes to path (ANSI), creating its folders.
bool PutFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Deletes path and everything below it.
void RemoveTreeW(const std::wstring& path);
// Copies the tree below from (wide) into to, both without a trailing separator.
void CopyTreeW(const std::wstring& from, const std::wstring& to);
// A fixture written as folder + name, and the manifest entry for it; throws when it cannot be.
ManifestEntry PutFixture(const std::string& folder, const char* fixture, const std::string& name);
// kernel.ini's strategy as the wide profile functions read it, "" when missing.
std::string StrategyText(const std::string& ini);
// The file's bytes as text (up to 64 KiB and one byte), "<missing>" when it cannot be opened.
std::string FileTextW(const std::string& path);

// Points the user's AppData shell folder at folder (wide, as the registry holds it) for the
// lifetime of the object, and puts the old value back.
class AppDataRedirect {
 public:
  explicit AppDataRedirect(const std::string& folder);
  ~AppDataRedirect();
  AppDataRedirect(const AppDataRedirect&) = delete;
  AppDataRedirect& operator=(const AppDataRedirect&) = delete;

 private:
  static constexpr wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY key_ = nullptr;
  bool hadOld_ = false;
  DWORD oldType_ = REG_EXPAND_SZ, oldSize_ = 0;
  wchar_t old_[1024] = {};
};

// The shell's roaming folder as the host and the DLL see it.
std::string ShellAppData();

}  // namespace zx::test
