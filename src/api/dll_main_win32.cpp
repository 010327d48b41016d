#include <windows.h>

#include "kernel_binding.h"

// Loading never fails on the kernel's account: without a kernel every export gives its neutral value.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // An exception must not unwind into the loader; binding has released its lock and path by
      // then and the module stays unbound.
      try {
        zx::BindKernel();
      } catch (...) {
      }
      break;
    case DLL_PROCESS_DETACH:
      zx::UnbindKernel();
      break;
    default:
      break;
  }
  return TRUE;
}
