#include "kernel_binding.h"

#include <windows.h>

#include <string>
#include <utility>

#include "api_lock_win32.h"
#include "good_start_win32.h"
#include "selection_policy.h"

namespace zx {

constinit KernelEntryTable gKernelEntries;

std::int32_t BindKernel() {
  ApiLockGuard guard;
  if (gKernelEntries.module != nullptr) return 1;
  // The choice holds the verified package's files until the loader has mapped the kernel, so that
  // no updater can put other bytes in their place between the check and the load; its destructor
  // releases them on every way out.
  KernelChoice choice = ResolveKernelPath();
  // No path of the host's own folder: no kernel, rather than one of another folder.
  if (choice.path.empty()) return 0;
  // An updated kernel finds its imports in its own package folder first: the libraries the package
  // lists, verified and still pinned, rather than copies beside the host, in the system folders or
  // on PATH. The installed kernel loads as it always has.
  HMODULE module = choice.updated ? LoadLibraryExA(choice.path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                                  : LoadLibraryA(choice.path.c_str());
  choice.pins.Release();
  if (module == nullptr && choice.updated) {
    // A verified update that does not load (a missing import, another machine type) would otherwise
    // leave the host without a kernel on every start.
    module = LoadLibraryA(RefuseUpdatedKernel(choice).c_str());
  }
  if (module == nullptr) return 0;
  // The counted update has loaded; the start is failed until one of its good-start events.
  if (choice.updated && choice.countedStart) ArmGoodStart(std::move(choice.settings));
  gKernelEntries.module = module;
  // A missing name leaves its slot null: only the exports using it fall back to neutral values.
  for (std::size_t i = 0; i < kKernelEntryCount; ++i) {
    gKernelEntries.slots[i] = reinterpret_cast<void*>(GetProcAddress(module, kKernelEntries[i].name));
  }
  return 1;
}

void UnbindKernel() {
  ApiLockGuard guard;
  if (gKernelEntries.module != nullptr) {
    FreeLibrary(static_cast<HMODULE>(gKernelEntries.module));
    gKernelEntries.module = nullptr;
  }
  gKernelEntries.slots.fill(nullptr);
}

}  // namespace zx
