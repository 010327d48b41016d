// What std::terminate calls: for an exception that nothing catches, or one that leaves where none
// may. The toolchain's default handler prints the exception's type, demangled, to standard error,
// which links the demangler and the formatted output functions into the module, some 70 KiB of
// the image for a text no host shows. This library prints nothing: the process ends at once, with
// the exit code the C runtime's abort gives.
#include <windows.h>

#include <exception>

namespace {

constexpr UINT kAbortExitCode = 3;

}  // namespace

// Under the name the runtime gives its default handler, which both the handler std::terminate
// starts with and std::set_terminate(nullptr) name: defined here, the runtime's printing one is
// never linked.
namespace __gnu_cxx {

void __verbose_terminate_handler() {
  TerminateProcess(GetCurrentProcess(), kAbortExitCode);
  __builtin_trap();
}

}  // namespace __gnu_cxx
