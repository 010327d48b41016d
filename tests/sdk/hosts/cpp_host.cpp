// A C++ host that links zandorEx at load time through its import library: the same contract as
// the C host, from C++ (no exceptions, no runtime), through the header's C++ side. It prints the
// header's version, then one verdict line, and exits with 0 when every check held.
#include "host_system.h"
#include "zandorEx.h"

namespace {

static_assert(sizeof(InitInfo) == ZANDOREX_INIT_INFO_BYTES, "InitInfo keeps its layout in C++");

int failures = 0;

struct Check {
  const char* call;
  int (*run)();
  int want;
};

void Run(const Check* checks, int count) {
  for (int i = 0; i < count; ++i) {
    const int got = checks[i].run();
    if (got == checks[i].want) continue;
    ++failures;
    ZxWrite("FAIL ");
    ZxWrite(checks[i].call);
    ZxWrite(" = ");
    ZxWriteNumber(got);
    ZxWrite(", want ");
    ZxWriteNumber(checks[i].want);
    ZxWrite("\n");
  }
}

int InitWithTexts() {
  static InitInfo info;  // static: zero-filled without a memset call
  info.StructSize = sizeof info;
  const char os[] = "Windows";
  for (unsigned i = 0; i < sizeof os; ++i) info.OsVersion[i] = os[i];
  return ZDP2P_Init(&info);
}

template <typename Fn>
Fn KernelExport(void* kernel, const char* name) {
  return reinterpret_cast<Fn>(GetProcAddress(kernel, name));
}

}  // namespace

extern "C" int RunHost() {
  ZxWrite("header version: " ZANDOREX_VERSION_STRING "\n");
  void* const kernel = GetModuleHandleA("zandor.dll");
  if (kernel == nullptr) {
    ZxWrite("kernel: none\n");
    static const Check neutral[] = {
        {"ZDP2P_Init(&info)", [] { return InitWithTexts(); }, 0},
        {"ZDP2P_IsInit()", [] { return int{ZDP2P_IsInit()}; }, -11111},
        {"ZDP2P_SetPrepushTaskHttpMaxSpeed(5)", [] { return int{ZDP2P_SetPrepushTaskHttpMaxSpeed(5)}; }, -11111},
        {"ZDP2P_NewTask(42, ...)", [] { return int{ZDP2P_NewTask(42, 2, "/a/b.mp4", 4, 5, 6)}; }, -1},
        {"GetPeerServerUin() is 0", [] { return int{GetPeerServerUin() == 0}; }, 1},
        {"GetNATType()", [] { return int{GetNATType()}; }, 0},
    };
    Run(neutral, sizeof neutral / sizeof neutral[0]);
    ZxWrite(failures == 0 ? "neutral values: ok\n" : "neutral values: FAILED\n");
    return failures == 0 ? 0 : 1;
  }

  const auto reset = KernelExport<ZxResetFn>(kernel, "FakeKernel_Reset");
  const auto setResult = KernelExport<ZxSetResultFn>(kernel, "FakeKernel_SetResult");
  const auto variant = KernelExport<ZxVariantFn>(kernel, "FakeKernel_Variant");
  if (reset == nullptr || setResult == nullptr || variant == nullptr) {
    ZxWrite("FAIL the kernel beside the host is not the fake kernel\n");
    return 1;
  }
  ZxWrite("kernel: ");
  ZxWrite(variant());
  ZxWrite("\n");
  reset();
  setResult("ZDP2P_Init", 5);
  setResult("GetNATType", 3);
  setResult("GetPeerServerUin", -2);
  static const Check forwarded[] = {
      {"ZDP2P_Init(&info)", [] { return InitWithTexts(); }, 5},
      {"GetNATType()", [] { return int{GetNATType()}; }, 3},
      {"GetPeerServerUin() is -2, sign-extended", [] { return int{GetPeerServerUin() == -2}; }, 1},
      {"ZDP2P_GetVersionNum()", [] { return int{ZDP2P_GetVersionNum()}; }, 1001},  // entry 0's default
  };
  Run(forwarded, sizeof forwarded / sizeof forwarded[0]);
  ZxWrite(failures == 0 ? "forwarded to the kernel: ok\n" : "forwarded to the kernel: FAILED\n");
  return failures == 0 ? 0 : 1;
}

// The entry point of an image linked without a C runtime.
extern "C" void HostMain() { ExitProcess(static_cast<unsigned int>(RunHost())); }
