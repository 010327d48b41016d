// The 49 exports. Most forward their words unchanged to the entry of the same name; the adapters
// below derive their words first and then forward the same way.
//
// When an adapter does its work, relative to the API lock, follows one rule:
// - Work that depends on the caller's words alone and is done whether or not a kernel is bound comes
//   before the guard, which keeps the lock's hold to the kernel call: ZDP2P_NewTask's key,
//   ZDP2P_NewTaskByUrl's kind, and ZDP2P_GetTaskLocalUrl's check, which therefore answers at once
//   while another thread is inside the kernel.
// - Work done only for a kernel that has the entry follows the slot check, and the slot is read under
//   the lock only: ZDP2P_Init's structure, ZDP2P_SetUserData's key, ZDP2P_RemoveOfflineCache's texts.
//   Without a kernel none of these is read, so a host may pass texts that are not readable then.
//   These exports take the guard, check the slot, do the work and call Forward, whose guard nests in
//   theirs (the lock is re-entrant), so the slot checked is the slot called.
#include <windows.h>

#include "export_adapters.h"
#include "kernel_forwarding_win32.h"
#include "zandorEx.h"

using zx::SlotOf;

namespace {

constexpr std::int32_t kPrepushNeutral = -11111;  // what the prepush and init-state queries give without a kernel
constexpr intptr_t kByUrlTaskNumber = -1;         // the number slot of a task made from a URL
constexpr intptr_t kLegacyUrlKind = 7;            // retired URL kind; the kernel knows it as 100
constexpr intptr_t kUrlKind = 100;
constexpr char kVideoDirKey[] = "video_dir";     // the kernel's name for the host's cache_dir

}  // namespace

extern "C" {

int32_t WINAPI ZDP2P_Init(const InitInfo* info) {
  constexpr std::size_t slot = SlotOf("ZDP2P_Init");
  zx::ApiLockGuard guard;
  if (!zx::HasEntry<slot>()) return 0;
  if (!zx::HasInitTexts(info)) return zx::Forward<slot>(0, static_cast<const char*>(nullptr));
  return zx::ForwardText<slot>(0, [info] { return zx::InitJson(*info); });
}

int32_t WINAPI ZDP2P_InitEx(const char* init) { return zx::Forward<SlotOf("ZDP2P_Init")>(0, init); }

void WINAPI ZDP2P_SetUserData(const char* key, intptr_t value) {
  zx::ApiLockGuard guard;
  if (!zx::HasEntry<SlotOf("ZDP2P_SetUserData")>()) return;
  zx::ForwardVoid<SlotOf("ZDP2P_SetUserData")>(zx::IsCacheDirKey(key) ? kVideoDirKey : key, value);
}

int32_t WINAPI ZDP2P_NewTask(int64_t number, intptr_t p2, const char* url, intptr_t p4, intptr_t p5,
                             intptr_t p6) {
  return zx::ForwardText<SlotOf("ZDP2P_NewTask")>(-1, [number, url] { return zx::TaskKey(number, url); }, p2,
                                                  url, p4, p5, p6);
}

int32_t WINAPI ZDP2P_NewTaskByUrl(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5) {
  const intptr_t kind = p2 == kLegacyUrlKind ? kUrlKind : p2;
  return zx::Forward<SlotOf("ZDP2P_NewTaskByUrl")>(-1, kByUrlTaskNumber, p1, kind, p3, p4, p5);
}

int32_t WINAPI ZDP2P_GetTaskLocalUrl(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) {
  if (p2 == 0 || p3 == 0) return -1;
  return zx::Forward<SlotOf("ZDP2P_GetTaskLocalUrl")>(-1, p1, p2, p3, p4);
}

void WINAPI ZDP2P_RemoveOfflineCache(const char* name, const char* extension, intptr_t p3) {
  constexpr std::size_t slot = SlotOf("ZDP2P_DeleteOfflineCache");
  zx::ApiLockGuard guard;
  if (!zx::HasEntry<slot>()) return;
  zx::ForwardVoidText<slot>([name, extension] { return zx::JoinedCacheName(name, extension); }, p3);
}

int64_t WINAPI GetPeerServerUin(void) {
  return zx::WidenSigned(std::uint32_t(zx::Forward<SlotOf("GetPeerServerUin")>(0)));
}

int32_t WINAPI ZDP2P_GetVersionNum(void) { return zx::Forward<SlotOf("ZDP2P_GetVersionNum")>(0); }
int32_t WINAPI ZDP2P_GetVersion(void) { return zx::Forward<SlotOf("ZDP2P_GetVersion")>(0); }
// A host that shut the kernel down has had a good start, whatever happens to it afterwards.
void WINAPI ZDP2P_Uninit(void) {
  zx::ForwardVoid<SlotOf("ZDP2P_Uninit")>();
  zx::MarkGoodStart();
}
void WINAPI ZDP2P_SetConfig(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("ZDP2P_SetConfig")>(p1, p2); }
void WINAPI ZDP2P_SetCallbackFunc(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("ZDP2P_SetCallbackFunc")>(p1, p2); }
int32_t WINAPI ZDP2P_NewTaskByVinfo(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5, intptr_t p6) { return zx::Forward<SlotOf("ZDP2P_NewTaskByVinfo")>(-1, p1, p2, p3, p4, p5, p6); }
int32_t WINAPI ZDP2P_SetPlayTime(intptr_t p1, intptr_t p2, intptr_t p3) { return zx::Forward<SlotOf("ZDP2P_SetPlayTime")>(-1, p1, p2, p3); }
void WINAPI ZDP2P_SetTaskGUID(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("ZDP2P_SetTaskGUID")>(p1, p2); }
void WINAPI ZDP2P_SetTaskEncryptInfo(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("ZDP2P_SetTaskEncryptInfo")>(p1, p2); }
int32_t WINAPI ZDP2P_SetTaskUrl(intptr_t p1, intptr_t p2) { return zx::Forward<SlotOf("ZDP2P_SetTaskUrl")>(-1, p1, p2); }
int32_t WINAPI ZDP2P_SetTaskM3u8(intptr_t p1, intptr_t p2) { return zx::Forward<SlotOf("ZDP2P_SetTaskM3u8")>(-1, p1, p2); }
int32_t WINAPI ZDP2P_StartTask(intptr_t p1) { return zx::Forward<SlotOf("ZDP2P_StartTask")>(0, p1); }
int32_t WINAPI ZDP2P_GetMediaData(intptr_t p1, intptr_t p2, intptr_t p3) { return zx::Forward<SlotOf("ZDP2P_GetMediaData")>(-1, p1, p2, p3); }
void WINAPI ZDP2P_StopTask(intptr_t p1) { zx::ForwardVoid<SlotOf("ZDP2P_StopTask")>(p1); }
void WINAPI ZDP2P_DelTask(intptr_t p1) { zx::ForwardVoid<SlotOf("ZDP2P_DelTask")>(p1); }
int32_t WINAPI ZDP2P_GetTaskInfo(intptr_t p1, intptr_t p2) { return zx::Forward<SlotOf("ZDP2P_GetTaskInfo")>(0, p1, p2); }
void WINAPI ZDP2P_DeleteOfflineCache(const char* name, intptr_t p2) { zx::ForwardVoid<SlotOf("ZDP2P_DeleteOfflineCache")>(name, p2); }
void WINAPI ZDP2P_SetPlayerState(intptr_t p1) { zx::ForwardVoid<SlotOf("ZDP2P_SetPlayerState")>(p1); }
void WINAPI ZDP2P_SetNetworkState(intptr_t p1) { zx::ForwardVoid<SlotOf("ZDP2P_SetNetworkState")>(p1); }
void WINAPI ZDP2P_SetAppState(intptr_t p1) { zx::ForwardVoid<SlotOf("ZDP2P_SetAppState")>(p1); }
void WINAPI ZDP2P_ClearChargeVideoInfo(void) { zx::ForwardVoid<SlotOf("ZDP2P_ClearChargeVideoInfo")>(); }
void WINAPI ZDP2P_SetIsCharge(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("ZDP2P_SetIsCharge")>(p1, p2); }
int32_t WINAPI ZDP2P_ClearExpirePrepushResource(intptr_t p1, intptr_t p2, intptr_t p3) { return zx::Forward<SlotOf("ZDP2P_ClearExpirePrepushResource")>(kPrepushNeutral, p1, p2, p3); }
int32_t WINAPI ZDP2P_SetPrepushTaskHttpMaxSpeed(intptr_t p1) { return zx::Forward<SlotOf("ZDP2P_SetPrepushTaskHttpMaxSpeed")>(kPrepushNeutral, p1); }
int32_t WINAPI ZDP2P_SetPrepushResourceValidTimestamp(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) { return zx::Forward<SlotOf("ZDP2P_SetPrepushResourceValidTimestamp")>(kPrepushNeutral, p1, p2, p3, p4); }
int32_t WINAPI ZDP2P_GetPrepushResourceInfoList(intptr_t p1, intptr_t p2, intptr_t p3) { return zx::Forward<SlotOf("ZDP2P_GetPrepushResourceInfoList")>(kPrepushNeutral, p1, p2, p3); }
void WINAPI ZDP2P_FreePrepushResourceInfoList(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("ZDP2P_FreePrepushResourceInfoList")>(p1, p2); }
int32_t WINAPI ZDP2P_SetTaskDownloadFileidList(intptr_t p1, intptr_t p2, intptr_t p3) { return zx::Forward<SlotOf("ZDP2P_SetTaskDownloadFileidList")>(kPrepushNeutral, p1, p2, p3); }
int32_t WINAPI ZDP2P_CheckTaskFinish(intptr_t p1, intptr_t p2) { return zx::Forward<SlotOf("ZDP2P_CheckTaskFinish")>(kPrepushNeutral, p1, p2); }
int32_t WINAPI ZDP2P_IsInit(void) { return zx::Forward<SlotOf("ZDP2P_IsInit")>(kPrepushNeutral); }
void WINAPI SetUdpRecvCallback(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("SetUdpRecvCallback")>(p1, p2); }
int32_t WINAPI SendUdpData(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5) { return zx::Forward<SlotOf("SendUdpData")>(0, p1, p2, p3, p4, p5); }
void WINAPI SetQuerySeedCallback(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("SetQuerySeedCallback")>(p1, p2); }
int32_t WINAPI QuerySeed(intptr_t p1, intptr_t p2) { return zx::Forward<SlotOf("QuerySeed")>(0, p1, p2); }
int32_t WINAPI RelayPunchReq(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5) { return zx::Forward<SlotOf("RelayPunchReq")>(0, p1, p2, p3, p4, p5); }
void WINAPI SetRelayReqCallback(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("SetRelayReqCallback")>(p1, p2); }
void WINAPI SetRelayRspCallback(intptr_t p1, intptr_t p2) { zx::ForwardVoid<SlotOf("SetRelayRspCallback")>(p1, p2); }
int32_t WINAPI ReportFileID(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) { return zx::Forward<SlotOf("ReportFileID")>(0, p1, p2, p3, p4); }
int32_t WINAPI TestPunchType(intptr_t p1) { return zx::Forward<SlotOf("TestPunchType")>(0, p1); }
int32_t WINAPI GetUdpIPAndPort(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4) { return zx::Forward<SlotOf("GetUdpIPAndPort")>(0, p1, p2, p3, p4); }
int32_t WINAPI GetNATType(void) { return zx::Forward<SlotOf("GetNATType")>(0); }

}  // extern "C"
