// A player that keeps its kernel: loads zandorEx.dll from beside itself, prints the kernel it
// bound, and holds it until the event named on its command line is set (at most a minute), so that
// a test can act on the store while a host has the kernel loaded.
#include <windows.h>

#include <cstdio>
#include <string>

#include "release_event_win32.h"
#include "win32_handles.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dll = path;
  dll = dll.substr(0, dll.rfind('\\')) + "\\zandorEx.dll";
  const zx::UniqueModule api(LoadLibraryA(dll.c_str()));
  HMODULE kernel = GetModuleHandleA("zandor.dll");
  char kernelPath[MAX_PATH] = "none";
  if (kernel != nullptr) GetModuleFileNameA(kernel, kernelPath, MAX_PATH);
  std::printf("kernel: %s\n", api ? kernelPath : "none");
  std::fflush(stdout);
  const zx::UniqueObject release = zx::test::OpenReleaseEvent(argv[1]);
  zx::test::WaitForRelease(release);
  return 0;
}
