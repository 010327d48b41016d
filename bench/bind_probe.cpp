// Binding as a fresh host process sees it: the time from LoadLibraryA of zandorEx.dll to its return
// ("dll", or "dll-signed" for zandorEx_signed.dll, a build that checks package signatures), against a
// program that loads the same system libraries itself and makes the same calls ("direct", or
// "direct-package" over the store's package 123). It imports nothing beyond the C runtime and
// kernel32, so neither side finds shell32 or bcrypt.dll already loaded. The time in microseconds
// is the exit code.
// "dll-unload" times loading and freeing zandorEx.dll.
// "signed-loads" and "unsigned-loads" load and free zandorEx_signed.dll (a build that checks
// package signatures) and zandorEx.dll alternately, so that bcrypt.dll comes in with every signed
// load, and give the fastest load of the one named.
#include <windows.h>

#include <algorithm>
#include <string>

#include "direct_binding.h"
#include "manifest_key.h"
#include "package_verification.h"

namespace {

double Seconds() {
  LARGE_INTEGER t, f;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&f);
  return double(t.QuadPart) / double(f.QuadPart);
}

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder = path;
  return folder.substr(0, folder.rfind('\\'));
}

// The fastest of repeated loads of signed and unsigned, taken alternately.
double FastestLoad(bool ofSigned) {
  constexpr int kLoads = 21;
  const std::string signedDll = ExeFolder() + "\\zandorEx_signed.dll";
  const std::string unsignedDll = ExeFolder() + "\\zandorEx.dll";
  double best[2] = {1e9, 1e9};
  for (int i = 0; i < kLoads; ++i) {
    for (int which = 0; which < 2; ++which) {
      const double start = Seconds();
      HMODULE module = LoadLibraryA((which ? signedDll : unsignedDll).c_str());
      const double took = Seconds() - start;
      if (module == nullptr) return 0;
      FreeLibrary(module);
      best[which] = std::min(best[which], took);
    }
  }
  return best[ofSigned ? 1 : 0];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "signed-loads" || mode == "unsigned-loads") return int(FastestLoad(mode == "signed-loads") * 1e6);
  const std::string dll = ExeFolder() + (mode == "dll-signed" ? "\\zandorEx_signed.dll" : "\\zandorEx.dll");
  const double start = Seconds();
  if (mode == "dll" || mode == "dll-signed") {
    if (LoadLibraryA(dll.c_str()) == nullptr) return 0;
  } else if (mode == "dll-unload") {
    // Loaded and unloaded, as a host that frees the library before it exits: with the crash guard on,
    // the count, the good-start timer made and cancelled, and the good start written.
    const HMODULE module = LoadLibraryA(dll.c_str());
    if (module == nullptr) return 0;
    FreeLibrary(module);
  } else if (mode == "direct" || mode == "direct-package") {
    // The host loads one module either way: what any DLL costs a fresh process to map and start.
    LoadLibraryA((ExeFolder() + "\\empty_module.dll").c_str());
    bench::DirectBinding(zx::MakePackageKey(zx::kBuildManifestKey, bench::kPackageVersion), mode == "direct-package");
  } else if (mode == "empty") {
    LoadLibraryA((ExeFolder() + "\\empty_module.dll").c_str());
  } else if (mode == "calls" || mode == "calls-package") {
    bench::DirectBinding(zx::MakePackageKey(zx::kBuildManifestKey, bench::kPackageVersion), mode == "calls-package");
  } else {
    return 0;
  }
  return int((Seconds() - start) * 1e6);
}
