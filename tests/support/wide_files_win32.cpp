#include "wide_files_win32.h"

#include <shlobj.h>

#include <stdexcept>

#include "file_facts.h"
#include "md5.h"
#include "package_builder.h"

namespace zx::test {

std::wstring Wide(const std::string& ansi) {
  std::wstring wide(ansi.size(), L'\0');
  wide.resize(std::size_t(MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), int(wide.size()))));
  return wide;
}

bool MakeFolders(const std::wstring& path) {
  for (std::size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(path.c_str(), nullptr);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool PutFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::wstring wide = Wide(path);
  MakeFolders(wide.substr(0, wide.rfind(L'\\')));
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

void RemoveTreeW(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveTreeW(path + L"\\" + name);
      } else {
        DeleteFileW((path + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

void CopyTreeW(const std::wstring& from, const std::wstring& to) {
  MakeFolders(to);
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW((from + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      CopyTreeW(from + L"\\" + name, to + L"\\" + name);
    } else {
      CopyFileW((from + L"\\" + name).c_str(), (to + L"\\" + name).c_str(), FALSE);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

ManifestEntry PutFixture(const std::string& folder, const char* fixture, const std::string& name) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(FixturePath(fixture));
  FileVersion version;
  if (bytes.empty() || !PutFile(folder + name, bytes) || !ReadFileVersion(FixturePath(fixture), version)) {
    throw std::runtime_error(std::string("cannot lay out ") + fixture + " as " + name);
  }
  return ManifestEntry{name, std::uint32_t(bytes.size()), version.build, Md5(bytes.data(), bytes.size())};
}

std::string StrategyText(const std::string& ini) {
  wchar_t value[64] = {};
  GetPrivateProfileStringW(L"kernel", L"strategy", L"", value, 64, Wide(ini).c_str());
  return std::string(value, value + wcslen(value));
}

std::string FileTextW(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string text(64 * 1024 + 1, '\0');
  DWORD got = 0, total = 0;
  while (total < text.size() && ReadFile(file, text.data() + total, DWORD(text.size() - total), &got, nullptr) && got != 0) {
    total += got;
  }
  CloseHandle(file);
  text.resize(total);
  return text;
}

AppDataRedirect::AppDataRedirect(const std::string& folder) {
  RegCreateKeyExW(HKEY_CURRENT_USER, kUserShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
  DWORD size = sizeof old_;
  hadOld_ = RegQueryValueExW(key_, L"AppData", nullptr, &oldType_, reinterpret_cast<BYTE*>(old_), &size) == ERROR_SUCCESS;
  oldSize_ = size;
  const std::wstring wide = Wide(folder);
  RegSetValueExW(key_, L"AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 DWORD((wide.size() + 1) * sizeof(wchar_t)));
}

AppDataRedirect::~AppDataRedirect() {
  if (hadOld_) {
    RegSetValueExW(key_, L"AppData", 0, oldType_, reinterpret_cast<const BYTE*>(old_), oldSize_);
  } else {
    RegDeleteValueW(key_, L"AppData");
  }
  RegCloseKey(key_);
}

std::string ShellAppData() {
  char buffer[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, FALSE);
  return buffer;
}

}  // namespace zx::test
