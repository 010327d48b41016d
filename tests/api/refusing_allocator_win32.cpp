// Linked only into the tests' copy of zandorEx.dll: an allocator that refuses on request, so that the
// exports' and the binding's ways out of exhausted memory can be driven from a test.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Set before the attach notification when the loading process asks for it, so binding itself runs
// out of memory.
std::atomic<bool> gRefusing{GetEnvironmentVariableA("ZX_TEST_REFUSE_ALLOCATIONS", nullptr, 0) != 0};
std::atomic<std::int32_t> gRefused{0};

}  // namespace

void* operator new(std::size_t size) {
  if (gRefusing.load()) {
    ++gRefused;
    throw std::bad_alloc();
  }
  // The runtime's operator delete releases with free.
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

// Refuses every allocation from now on while refuse is nonzero; gives how many were refused before.
extern "C" __declspec(dllexport) std::int32_t ZxTest_RefuseAllocations(std::int32_t refuse) {
  gRefusing = refuse != 0;
  return gRefused.exchange(0);
}
