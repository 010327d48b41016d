// The kernel's 47 entry points in the order binding resolves them: the name looked up, the number
// of 32-bit argument words the entry removes from the stack, and whether its result is used.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>

namespace zx {

struct KernelEntry {
  const char* name;  // looked up as written, case included
  int words;
  bool result;
};

inline constexpr std::size_t kKernelEntryCount = 47;

inline constexpr std::array<KernelEntry, kKernelEntryCount> kKernelEntries{{
    {"ZDP2P_GetVersionNum", 0, true},
    {"ZDP2P_GetVersion", 0, true},
    {"ZDP2P_Init", 1, true},
    {"ZDP2P_Uninit", 0, false},
    {"ZDP2P_SetCallbackFunc", 2, false},
    {"ZDP2P_SetUserData", 2, false},
    {"ZDP2P_SetConfig", 2, false},
    {"ZDP2P_NewTask", 6, true},
    {"ZDP2P_NewTaskByUrl", 6, true},
    {"ZDP2P_NewTaskByVinfo", 6, true},
    {"ZDP2P_SetPlayTime", 3, true},
    {"ZDP2P_SetTaskGUID", 2, false},
    {"ZDP2P_SetTaskEncryptInfo", 2, false},
    {"ZDP2P_SetTaskUrl", 2, true},
    {"ZDP2P_SetTaskM3u8", 2, true},
    {"ZDP2P_StartTask", 1, true},
    {"ZDP2P_GetMediaData", 3, true},
    {"ZDP2P_StopTask", 1, false},
    {"ZDP2P_DelTask", 1, false},
    {"ZDP2P_GetTaskLocalUrl", 4, true},
    {"ZDP2P_GetTaskInfo", 2, true},
    {"ZDP2P_DeleteOfflineCache", 2, false},
    {"ZDP2P_SetPlayerState", 1, false},
    {"ZDP2P_SetNetworkState", 1, false},
    {"ZDP2P_SetAppState", 1, false},
    {"ZDP2P_ClearChargeVideoInfo", 0, false},
    {"ZDP2P_SetIsCharge", 2, false},
    {"ZDP2P_ClearExpirePrepushResource", 3, true},
    {"ZDP2P_SetPrepushTaskHttpMaxSpeed", 1, true},
    {"ZDP2P_SetPrepushResourceValidTimestamp", 4, true},
    {"ZDP2P_GetPrepushResourceInfoList", 3, true},
    {"ZDP2P_FreePrepushResourceInfoList", 2, false},
    {"ZDP2P_SetTaskDownloadFileidList", 3, true},
    {"ZDP2P_CheckTaskFinish", 2, true},
    {"ZDP2P_IsInit", 0, true},
    {"SetUdpRecvCallback", 2, false},
    {"SendUdpData", 5, true},
    {"SetQuerySeedCallback", 2, false},
    {"QuerySeed", 2, true},
    {"RelayPunchReq", 5, true},
    {"SetRelayReqCallback", 2, false},
    {"SetRelayRspCallback", 2, false},
    {"ReportFileID", 4, true},
    {"TestPunchType", 1, true},
    {"GetUdpIPAndPort", 4, true},
    {"GetPeerServerUin", 0, true},  // signed; the export widens it to 64 bits
    {"GetNATType", 0, true},
}};

// Slot of a kernel entry by name, at compile time, so the exports name their entry as the kernel does.
consteval std::size_t SlotOf(std::string_view name) {
  for (std::size_t i = 0; i < kKernelEntries.size(); ++i) {
    if (std::string_view(kKernelEntries[i].name) == name) return i;
  }
  throw "not a kernel entry";  // unreachable in a constant expression: a typo fails the build
}

}  // namespace zx
