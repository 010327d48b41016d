// The 49 exports as hosts see them: argument words, the kernel entry each reaches, and the value
// each gives without a kernel. The reference the export list, the header and the binary are held to.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kernel_entries.h"

namespace zx::test {

enum class ExportResult { None, Word, Wide };

struct ExportRow {
  std::string_view name;
  int words;
  std::string_view entry;  // kernel entry it calls
  ExportResult result;
  std::int32_t neutral;
  bool plain;  // every word reaches the entry unchanged and none is read as a pointer
};

inline constexpr std::int32_t kPrepush = -11111;
using R = ExportResult;

inline constexpr std::array<ExportRow, 49> kExports{{
    /*  1 */ {"ZDP2P_Init", 1, "ZDP2P_Init", R::Word, 0, false},
    /*  2 */ {"ZDP2P_InitEx", 1, "ZDP2P_Init", R::Word, 0, false},
    /*  3 */ {"ZDP2P_Uninit", 0, "ZDP2P_Uninit", R::None, 0, true},
    /*  4 */ {"ZDP2P_GetVersionNum", 0, "ZDP2P_GetVersionNum", R::Word, 0, true},
    /*  5 */ {"ZDP2P_GetVersion", 0, "ZDP2P_GetVersion", R::Word, 0, true},
    /*  6 */ {"ZDP2P_SetUserData", 2, "ZDP2P_SetUserData", R::None, 0, false},
    /*  7 */ {"ZDP2P_SetConfig", 2, "ZDP2P_SetConfig", R::None, 0, true},
    /*  8 */ {"ZDP2P_SetCallbackFunc", 2, "ZDP2P_SetCallbackFunc", R::None, 0, true},
    /*  9 */ {"ZDP2P_NewTask", 7, "ZDP2P_NewTask", R::Word, -1, false},
    /* 10 */ {"ZDP2P_NewTaskByUrl", 5, "ZDP2P_NewTaskByUrl", R::Word, -1, false},
    /* 11 */ {"ZDP2P_NewTaskByVinfo", 6, "ZDP2P_NewTaskByVinfo", R::Word, -1, true},
    /* 12 */ {"ZDP2P_GetTaskLocalUrl", 4, "ZDP2P_GetTaskLocalUrl", R::Word, -1, true},
    /* 13 */ {"ZDP2P_SetPlayTime", 3, "ZDP2P_SetPlayTime", R::Word, -1, true},
    /* 14 */ {"ZDP2P_SetTaskGUID", 2, "ZDP2P_SetTaskGUID", R::None, 0, true},
    /* 15 */ {"ZDP2P_SetTaskEncryptInfo", 2, "ZDP2P_SetTaskEncryptInfo", R::None, 0, true},
    /* 16 */ {"ZDP2P_SetTaskUrl", 2, "ZDP2P_SetTaskUrl", R::Word, -1, true},
    /* 17 */ {"ZDP2P_SetTaskM3u8", 2, "ZDP2P_SetTaskM3u8", R::Word, -1, true},
    /* 18 */ {"ZDP2P_StartTask", 1, "ZDP2P_StartTask", R::Word, 0, true},
    /* 19 */ {"ZDP2P_GetMediaData", 3, "ZDP2P_GetMediaData", R::Word, -1, true},
    /* 20 */ {"ZDP2P_StopTask", 1, "ZDP2P_StopTask", R::None, 0, true},
    /* 21 */ {"ZDP2P_DelTask", 1, "ZDP2P_DelTask", R::None, 0, true},
    /* 22 */ {"ZDP2P_GetTaskInfo", 2, "ZDP2P_GetTaskInfo", R::Word, 0, true},
    /* 23 */ {"ZDP2P_RemoveOfflineCache", 3, "ZDP2P_DeleteOfflineCache", R::None, 0, false},
    /* 24 */ {"ZDP2P_DeleteOfflineCache", 2, "ZDP2P_DeleteOfflineCache", R::None, 0, false},
    /* 25 */ {"ZDP2P_SetPlayerState", 1, "ZDP2P_SetPlayerState", R::None, 0, true},
    /* 26 */ {"ZDP2P_SetNetworkState", 1, "ZDP2P_SetNetworkState", R::None, 0, true},
    /* 27 */ {"ZDP2P_SetAppState", 1, "ZDP2P_SetAppState", R::None, 0, true},
    /* 28 */ {"ZDP2P_ClearChargeVideoInfo", 0, "ZDP2P_ClearChargeVideoInfo", R::None, 0, true},
    /* 29 */ {"ZDP2P_SetIsCharge", 2, "ZDP2P_SetIsCharge", R::None, 0, true},
    /* 30 */ {"ZDP2P_ClearExpirePrepushResource", 3, "ZDP2P_ClearExpirePrepushResource", R::Word, kPrepush, true},
    /* 31 */ {"ZDP2P_SetPrepushTaskHttpMaxSpeed", 1, "ZDP2P_SetPrepushTaskHttpMaxSpeed", R::Word, kPrepush, true},
    /* 32 */ {"ZDP2P_SetPrepushResourceValidTimestamp", 4, "ZDP2P_SetPrepushResourceValidTimestamp", R::Word, kPrepush, true},
    /* 33 */ {"ZDP2P_GetPrepushResourceInfoList", 3, "ZDP2P_GetPrepushResourceInfoList", R::Word, kPrepush, true},
    /* 34 */ {"ZDP2P_FreePrepushResourceInfoList", 2, "ZDP2P_FreePrepushResourceInfoList", R::None, 0, true},
    /* 35 */ {"ZDP2P_SetTaskDownloadFileidList", 3, "ZDP2P_SetTaskDownloadFileidList", R::Word, kPrepush, true},
    /* 36 */ {"ZDP2P_CheckTaskFinish", 2, "ZDP2P_CheckTaskFinish", R::Word, kPrepush, true},
    /* 37 */ {"ZDP2P_IsInit", 0, "ZDP2P_IsInit", R::Word, kPrepush, true},
    /* 38 */ {"SetUdpRecvCallback", 2, "SetUdpRecvCallback", R::None, 0, true},
    /* 39 */ {"SendUdpData", 5, "SendUdpData", R::Word, 0, true},
    /* 40 */ {"SetQuerySeedCallback", 2, "SetQuerySeedCallback", R::None, 0, true},
    /* 41 */ {"QuerySeed", 2, "QuerySeed", R::Word, 0, true},
    /* 42 */ {"RelayPunchReq", 5, "RelayPunchReq", R::Word, 0, true},
    /* 43 */ {"SetRelayReqCallback", 2, "SetRelayReqCallback", R::None, 0, true},
    /* 44 */ {"SetRelayRspCallback", 2, "SetRelayRspCallback", R::None, 0, true},
    /* 45 */ {"ReportFileID", 4, "ReportFileID", R::Word, 0, true},
    /* 46 */ {"TestPunchType", 1, "TestPunchType", R::Word, 0, true},
    /* 47 */ {"GetUdpIPAndPort", 4, "GetUdpIPAndPort", R::Word, 0, true},
    /* 48 */ {"GetPeerServerUin", 0, "GetPeerServerUin", R::Wide, 0, true},
    /* 49 */ {"GetNATType", 0, "GetNATType", R::Word, 0, true},
}};

// Slot of a kernel entry by name, for names known only at run time (a row's entry); kKernelEntryCount
// for a name the kernel does not have.
inline std::size_t SlotIndex(std::string_view entry) {
  for (std::size_t i = 0; i < kKernelEntryCount; ++i)
    if (kKernelEntries[i].name == entry) return i;
  return kKernelEntryCount;
}

}  // namespace zx::test
