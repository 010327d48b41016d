#include "kernel_binding.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "api_lock_win32.h"
#include "good_start_win32.h"
#include "selection_policy.h"

namespace zx {

constinit KernelEntryTable gKernelEntries;

namespace {

// The listed libraries loaded before an updated kernel, in load order; released after it.
constinit std::vector<HMODULE> gPackageLibraries;

// A package's libraries never take more references than this many at once.
constexpr int kMaxLibraryReleases = 64;

bool StillLoaded(HMODULE module) {
  HMODULE found = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(module), &found) &&
         found == module;
}

// In reverse order of loading. After a failed load each library is released until it is gone:
// Wine keeps the references that a failed LoadLibrary took on the modules it had already mapped
// (the listed libraries among them), and nothing but this binding holds a library of the package,
// since one whose name the host had loaded is never loaded from the package.
void FreePackageLibraries(bool untilGone) noexcept {
  while (!gPackageLibraries.empty()) {
    const HMODULE library = gPackageLibraries.back();
    gPackageLibraries.pop_back();
    for (int i = 0; FreeLibrary(library) && untilGone && i < kMaxLibraryReleases && StillLoaded(library); ++i) {
    }
  }
}

// Loads an updated kernel: first each listed library it reaches, leaves first, by its full path in
// the package while the verified file is still pinned, then the kernel the same way. Loaded by
// full path without an altered search path, every library's own imports are then found as for a
// module named in an import table: among the modules already loaded (the listed libraries just
// loaded among them), beside the host executable, in the system folders, and never in the package
// folder, so that a file nobody verified that lies there is never loaded. The libraries stay loaded
// as long as the kernel: a delay-load or a forwarder of the kernel looks them up by name later.
// On any failure what was loaded here is released in reverse order and null is given.
HMODULE LoadUpdatedKernel(const KernelChoice& choice) {
  gPackageLibraries.reserve(choice.libraries.size());  // so that no push below can fail
  for (const PackageLibrary& library : choice.libraries) {
    // The loader reuses a loaded module of the same name for every import of it: the host's copy
    // is the one the kernel gets, and the package's is not loaded beside it for nothing.
    if (GetModuleHandleA(library.name.c_str()) != nullptr) continue;
    const HMODULE loaded = LoadLibraryExA(library.path.c_str(), nullptr, 0);
    if (loaded == nullptr) {
      FreePackageLibraries(true);
      return nullptr;
    }
    gPackageLibraries.push_back(loaded);
  }
  const HMODULE kernel = LoadLibraryExA(choice.path.c_str(), nullptr, 0);
  if (kernel == nullptr) FreePackageLibraries(true);
  return kernel;
}

}  // namespace

std::int32_t BindKernel() {
  ApiLockGuard guard;
  if (gKernelEntries.module != nullptr) return 1;
  // The choice holds the verified package's files until the loader has mapped the kernel, so that
  // no updater can put other bytes in their place between the check and the load; its destructor
  // releases them on every way out.
  KernelChoice choice = ResolveKernelPath();
  // No path of the host's own folder: no kernel, rather than one of another folder.
  if (choice.path.empty()) return 0;
  // The installed kernel loads as it always has.
  HMODULE module = choice.updated ? LoadUpdatedKernel(choice) : LoadLibraryA(choice.path.c_str());
  choice.pins.Release();
  if (module == nullptr && choice.updated) {
    // A verified update that does not load (a missing import, another machine type) would otherwise
    // leave the host without a kernel on every start.
    module = LoadLibraryA(RefuseUpdatedKernel(choice).c_str());
  }
  if (module == nullptr) return 0;
  // The counted update has loaded; the start is failed until one of its good-start events.
  if (choice.updated && choice.counted.counted()) ArmGoodStart(std::move(choice.settings), std::move(choice.counted));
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
  FreePackageLibraries(false);
  gKernelEntries.slots.fill(nullptr);
}

}  // namespace zx
