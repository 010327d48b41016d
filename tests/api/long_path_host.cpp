// A host in a folder of any length, as Windows runs one: finds zandorEx.dll beside itself through
// the wide functions with no MAX_PATH buffer, and prints the whole path of the kernel the DLL
// bound, in UTF-8 ("kernel: none" when it bound none), so that no cut or conversion of its own
// hides which file it was.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr DWORD kLongestPath = 32768;

std::string Utf8(const std::wstring& wide) {
  std::string text(wide.size() * 3, '\0');
  text.resize(std::size_t(WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(),
                                              int(text.size()), nullptr, nullptr)));
  return text;
}

std::wstring ModulePath(HMODULE module) {
  std::wstring path(kLongestPath, L'\0');
  path.resize(GetModuleFileNameW(module, path.data(), kLongestPath));
  return path;
}

}  // namespace

int main() {
  const std::wstring self = ModulePath(nullptr);
  const HMODULE api = LoadLibraryW((self.substr(0, self.rfind(L'\\') + 1) + L"zandorEx.dll").c_str());
  if (api == nullptr) {
    std::printf("zandorEx.dll: not loaded (error %lu)\n", GetLastError());
    return 1;
  }
  const HMODULE kernel = GetModuleHandleW(L"zandor.dll");
  std::printf("kernel: %s\n", kernel != nullptr ? Utf8(ModulePath(kernel)).c_str() : "none");
  FreeLibrary(api);
  std::printf("host: done\n");
  return 0;
}
