// Binding as a fresh host process sees it: the time from LoadLibraryA of zandorEx.dll to its return
// ("dll"), against a program that loads the same system libraries itself and makes the same calls
// ("direct"). It imports nothing beyond the C runtime and kernel32, so neither side finds shell32
// or the version library already loaded. The time in microseconds is the exit code.
#include <windows.h>

#include <string>

#include "direct_binding.h"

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

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string dll = ExeFolder() + "\\zandorEx.dll";
  const double start = Seconds();
  if (mode == "dll") {
    if (LoadLibraryA(dll.c_str()) == nullptr) return 0;
  } else if (mode == "direct") {
    bench::DirectBinding();
  } else {
    return 0;
  }
  return int((Seconds() - start) * 1e6);
}
