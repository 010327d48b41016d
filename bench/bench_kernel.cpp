// The benchmarks' kernel: every entry returns at once, so that a forwarded call measures the
// forwarding and nothing of the kernel. The version resource gives it version word 33.
#include <windows.h>

#include <cstdint>

#include "kernel_entries.h"

namespace {

// A value no neutral result has, so a benchmark can tell a forwarded call from an unbound one.
constexpr std::int32_t kBenchResult = 4242;

}  // namespace

#define BK_PARAMS_0 void
#define BK_PARAMS_1 std::uint32_t
#define BK_PARAMS_2 BK_PARAMS_1, std::uint32_t
#define BK_PARAMS_3 BK_PARAMS_2, std::uint32_t
#define BK_PARAMS_4 BK_PARAMS_3, std::uint32_t
#define BK_PARAMS_5 BK_PARAMS_4, std::uint32_t
#define BK_PARAMS_6 BK_PARAMS_5, std::uint32_t

// __stdcall entries remove their own arguments: the word count must match what callers push.
#define BENCH_ENTRY(name, n)                                                      \
  static_assert(zx::kKernelEntries[zx::SlotOf(#name)].words == n, #name);         \
  extern "C" std::int32_t WINAPI name(BK_PARAMS_##n) { return kBenchResult; }

BENCH_ENTRY(ZDP2P_GetVersionNum, 0)
BENCH_ENTRY(ZDP2P_GetVersion, 0)
BENCH_ENTRY(ZDP2P_Init, 1)
BENCH_ENTRY(ZDP2P_Uninit, 0)
BENCH_ENTRY(ZDP2P_SetCallbackFunc, 2)
BENCH_ENTRY(ZDP2P_SetUserData, 2)
BENCH_ENTRY(ZDP2P_SetConfig, 2)
BENCH_ENTRY(ZDP2P_NewTask, 6)
BENCH_ENTRY(ZDP2P_NewTaskByUrl, 6)
BENCH_ENTRY(ZDP2P_NewTaskByVinfo, 6)
BENCH_ENTRY(ZDP2P_SetPlayTime, 3)
BENCH_ENTRY(ZDP2P_SetTaskGUID, 2)
BENCH_ENTRY(ZDP2P_SetTaskEncryptInfo, 2)
BENCH_ENTRY(ZDP2P_SetTaskUrl, 2)
BENCH_ENTRY(ZDP2P_SetTaskM3u8, 2)
BENCH_ENTRY(ZDP2P_StartTask, 1)
BENCH_ENTRY(ZDP2P_GetMediaData, 3)
BENCH_ENTRY(ZDP2P_StopTask, 1)
BENCH_ENTRY(ZDP2P_DelTask, 1)
BENCH_ENTRY(ZDP2P_GetTaskLocalUrl, 4)
BENCH_ENTRY(ZDP2P_GetTaskInfo, 2)
BENCH_ENTRY(ZDP2P_DeleteOfflineCache, 2)
BENCH_ENTRY(ZDP2P_SetPlayerState, 1)
BENCH_ENTRY(ZDP2P_SetNetworkState, 1)
BENCH_ENTRY(ZDP2P_SetAppState, 1)
BENCH_ENTRY(ZDP2P_ClearChargeVideoInfo, 0)
BENCH_ENTRY(ZDP2P_SetIsCharge, 2)
BENCH_ENTRY(ZDP2P_ClearExpirePrepushResource, 3)
BENCH_ENTRY(ZDP2P_SetPrepushTaskHttpMaxSpeed, 1)
BENCH_ENTRY(ZDP2P_SetPrepushResourceValidTimestamp, 4)
BENCH_ENTRY(ZDP2P_GetPrepushResourceInfoList, 3)
BENCH_ENTRY(ZDP2P_FreePrepushResourceInfoList, 2)
BENCH_ENTRY(ZDP2P_SetTaskDownloadFileidList, 3)
BENCH_ENTRY(ZDP2P_CheckTaskFinish, 2)
BENCH_ENTRY(ZDP2P_IsInit, 0)
BENCH_ENTRY(SetUdpRecvCallback, 2)
BENCH_ENTRY(SendUdpData, 5)
BENCH_ENTRY(SetQuerySeedCallback, 2)
BENCH_ENTRY(QuerySeed, 2)
BENCH_ENTRY(RelayPunchReq, 5)
BENCH_ENTRY(SetRelayReqCallback, 2)
BENCH_ENTRY(SetRelayRspCallback, 2)
BENCH_ENTRY(ReportFileID, 4)
BENCH_ENTRY(TestPunchType, 1)
BENCH_ENTRY(GetUdpIPAndPort, 4)
BENCH_ENTRY(GetPeerServerUin, 0)
BENCH_ENTRY(GetNATType, 0)
