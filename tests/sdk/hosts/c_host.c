/* A C host that links zandorEx at load time through its import library. Without a kernel beside
 * it, it expects the neutral values; with the fake kernel, the kernel's answers. It prints one
 * verdict line and exits with 0 when every check held. */
#include "host_system.h"
#include "zandorEx.h"

static int failures = 0;

static void Expect(const char* call, int got, int want) {
  if (got == want) return;
  ++failures;
  ZxWrite("FAIL ");
  ZxWrite(call);
  ZxWrite(" = ");
  ZxWriteNumber(got);
  ZxWrite(", want ");
  ZxWriteNumber(want);
  ZxWrite("\n");
}

static void CheckNeutral(void) {
  int64_t uin = GetPeerServerUin();
  Expect("ZDP2P_IsInit()", ZDP2P_IsInit(), -11111);
  Expect("ZDP2P_GetVersionNum()", ZDP2P_GetVersionNum(), 0);
  Expect("ZDP2P_NewTask(42, ...)", ZDP2P_NewTask(42, 2, "/a/b.mp4", 4, 5, 6), -1);
  Expect("ZDP2P_GetTaskLocalUrl(1, 2, 3, 4)", ZDP2P_GetTaskLocalUrl(1, 2, 3, 4), -1);
  Expect("ZDP2P_CheckTaskFinish(1, 2)", ZDP2P_CheckTaskFinish(1, 2), -11111);
  Expect("GetPeerServerUin() is 0", uin == 0, 1);
  ZDP2P_Uninit();
  ZDP2P_SetUserData("cache_dir", 0);
  ZxWrite(failures == 0 ? "neutral values: ok\n" : "neutral values: FAILED\n");
}

static void CheckForwarded(void* kernel) {
  ZxResetFn reset = (ZxResetFn)GetProcAddress(kernel, "FakeKernel_Reset");
  ZxSetResultFn setResult = (ZxSetResultFn)GetProcAddress(kernel, "FakeKernel_SetResult");
  ZxCallCountFn callCount = (ZxCallCountFn)GetProcAddress(kernel, "FakeKernel_CallCount");
  ZxVariantFn variant = (ZxVariantFn)GetProcAddress(kernel, "FakeKernel_Variant");
  int64_t uin;
  if (reset == 0 || setResult == 0 || callCount == 0 || variant == 0) {
    ZxWrite("FAIL the kernel beside the host is not the fake kernel\n");
    failures = 1;
    return;
  }
  ZxWrite("kernel: ");
  ZxWrite(variant());
  ZxWrite("\n");
  reset();
  setResult("ZDP2P_IsInit", 7);
  setResult("ZDP2P_NewTask", 77);
  setResult("GetPeerServerUin", -2);
  Expect("ZDP2P_IsInit()", ZDP2P_IsInit(), 7);
  Expect("ZDP2P_NewTask(42, ...)", ZDP2P_NewTask(42, 2, "/a/b.mp4", 4, 5, 6), 77);
  uin = GetPeerServerUin();
  Expect("GetPeerServerUin() is -2, sign-extended", uin == -2, 1);
  Expect("ZDP2P_GetVersionNum()", ZDP2P_GetVersionNum(), 1001); /* the default answer of entry 0 */
  Expect("calls the kernel received", callCount(0), 4);
  ZxWrite(failures == 0 ? "forwarded to the kernel: ok\n" : "forwarded to the kernel: FAILED\n");
}

static int Run(void) {
  void* kernel = GetModuleHandleA("zandor.dll");
  if (kernel == 0) {
    ZxWrite("kernel: none\n");
    CheckNeutral();
  } else {
    CheckForwarded(kernel);
  }
  return failures == 0 ? 0 : 1;
}

#if defined(ZX_HOST_OWN_ENTRY)
/* The entry point of an image linked without a C runtime. */
void HostMain(void) { ExitProcess((unsigned int)Run()); }
#else
int main(void) { return Run(); }
#endif
