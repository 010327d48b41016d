#include <windows.h>

#include "good_start_win32.h"
#include "kernel_binding.h"

// Loading never fails on the kernel's account: without a kernel every export gives its neutral value.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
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
      // The host ended by ExitProcess (reserved not null) or unloaded the library: a crash or
      // TerminateProcess sends no detach. The write loads no module, as the loader lock requires,
      // and takes none of the library's locks, which a thread ended inside the kernel by
      // ExitProcess may still hold.
      zx::EndStartAtDetach(reserved != nullptr);
      zx::UnbindKernel();
      break;
    default:
      break;
  }
  return TRUE;
}
