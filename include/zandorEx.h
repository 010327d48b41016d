/* zandorEx.dll: the streaming kernel's API for hosts. Every function takes 32-bit words on the
 * stack and removes them itself (__stdcall); the DLL exports the plain names. Usable from C and
 * C++, MinGW and MSVC. The DLL is 32-bit: pointers and intptr_t are one word each. */
#ifndef ZANDOREX_H
#define ZANDOREX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ZANDOREX_CALL __stdcall
#else
#define ZANDOREX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of each text field of InitInfo, its terminating NUL included. */
#define ZANDOREX_INIT_TEXT_BYTES 128
/* StructSize from which ZDP2P_Init reads the four texts. */
#define ZANDOREX_INIT_INFO_BYTES 516

typedef struct InitInfo {
  uint32_t StructSize; /* bytes the host supplies; 516 or more: all four texts are present */
  char OsVersion[ZANDOREX_INIT_TEXT_BYTES];
  char DeviceID[ZANDOREX_INIT_TEXT_BYTES];
  char AppVersion[ZANDOREX_INIT_TEXT_BYTES];
  char GUID[ZANDOREX_INIT_TEXT_BYTES];
} InitInfo;

/* Hosts fill this structure by offset: it must have no padding on any compiler. */
#if defined(__cplusplus)
static_assert(sizeof(InitInfo) == 516, "InitInfo is 516 bytes");
static_assert(offsetof(InitInfo, OsVersion) == 4, "OsVersion at 4");
static_assert(offsetof(InitInfo, DeviceID) == 132, "DeviceID at 132");
static_assert(offsetof(InitInfo, AppVersion) == 260, "AppVersion at 260");
static_assert(offsetof(InitInfo, GUID) == 388, "GUID at 388");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(InitInfo) == 516, "InitInfo is 516 bytes");
_Static_assert(offsetof(InitInfo, OsVersion) == 4, "OsVersion at 4");
_Static_assert(offsetof(InitInfo, DeviceID) == 132, "DeviceID at 132");
_Static_assert(offsetof(InitInfo, AppVersion) == 260, "AppVersion at 260");
_Static_assert(offsetof(InitInfo, GUID) == 388, "GUID at 388");
#else
typedef char zandorex_init_info_size[(sizeof(InitInfo) == 516) ? 1 : -1];
typedef char zandorex_init_info_os_version[(offsetof(InitInfo, OsVersion) == 4) ? 1 : -1];
typedef char zandorex_init_info_device_id[(offsetof(InitInfo, DeviceID) == 132) ? 1 : -1];
typedef char zandorex_init_info_app_version[(offsetof(InitInfo, AppVersion) == 260) ? 1 : -1];
typedef char zandorex_init_info_guid[(offsetof(InitInfo, GUID) == 388) ? 1 : -1];
#endif

/* Without a kernel (or when the kernel lacks the entry) each function returns the neutral value
 * noted beside it and does nothing else. */

/* Kernel lifecycle. */
int32_t ZANDOREX_CALL ZDP2P_Init(const InitInfo* info);            /* 0 */
int32_t ZANDOREX_CALL ZDP2P_InitEx(const char* init);              /* 0; passed to the kernel as is */
void ZANDOREX_CALL ZDP2P_Uninit(void);
int32_t ZANDOREX_CALL ZDP2P_GetVersionNum(void);                   /* 0 */
int32_t ZANDOREX_CALL ZDP2P_GetVersion(void);                      /* 0 */
void ZANDOREX_CALL ZDP2P_SetUserData(const char* key, intptr_t value); /* "cache_dir" reaches the kernel as "video_dir" */
void ZANDOREX_CALL ZDP2P_SetConfig(intptr_t p1, intptr_t p2);
void ZANDOREX_CALL ZDP2P_SetCallbackFunc(intptr_t p1, intptr_t p2);
int32_t ZANDOREX_CALL ZDP2P_IsInit(void);                          /* -11111 */

/* Tasks. */
int32_t ZANDOREX_CALL ZDP2P_NewTask(int64_t number, intptr_t p2, const char* url, intptr_t p4,
                                    intptr_t p5, intptr_t p6);    /* -1 */
int32_t ZANDOREX_CALL ZDP2P_NewTaskByUrl(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4,
                                         intptr_t p5);            /* -1 */
int32_t ZANDOREX_CALL ZDP2P_NewTaskByVinfo(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4,
                                           intptr_t p5, intptr_t p6); /* -1 */
int32_t ZANDOREX_CALL ZDP2P_GetTaskLocalUrl(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4); /* -1, also for a zero p2 or p3 */
int32_t ZANDOREX_CALL ZDP2P_SetPlayTime(intptr_t p1, intptr_t p2, intptr_t p3); /* -1 */
void ZANDOREX_CALL ZDP2P_SetTaskGUID(intptr_t p1, intptr_t p2);
void ZANDOREX_CALL ZDP2P_SetTaskEncryptInfo(intptr_t p1, intptr_t p2);
int32_t ZANDOREX_CALL ZDP2P_SetTaskUrl(intptr_t p1, intptr_t p2);  /* -1 */
int32_t ZANDOREX_CALL ZDP2P_SetTaskM3u8(intptr_t p1, intptr_t p2); /* -1 */
int32_t ZANDOREX_CALL ZDP2P_StartTask(intptr_t p1);                /* 0 */
int32_t ZANDOREX_CALL ZDP2P_GetMediaData(intptr_t p1, intptr_t p2, intptr_t p3); /* -1 */
void ZANDOREX_CALL ZDP2P_StopTask(intptr_t p1);
void ZANDOREX_CALL ZDP2P_DelTask(intptr_t p1);
int32_t ZANDOREX_CALL ZDP2P_GetTaskInfo(intptr_t p1, intptr_t p2); /* 0 */
int32_t ZANDOREX_CALL ZDP2P_CheckTaskFinish(intptr_t p1, intptr_t p2); /* -11111 */

/* Offline cache. */
void ZANDOREX_CALL ZDP2P_RemoveOfflineCache(const char* name, const char* extension, intptr_t p3); /* deletes "name.extension" */
void ZANDOREX_CALL ZDP2P_DeleteOfflineCache(const char* name, intptr_t p2);

/* Host state. */
void ZANDOREX_CALL ZDP2P_SetPlayerState(intptr_t p1);
void ZANDOREX_CALL ZDP2P_SetNetworkState(intptr_t p1);
void ZANDOREX_CALL ZDP2P_SetAppState(intptr_t p1);
void ZANDOREX_CALL ZDP2P_ClearChargeVideoInfo(void);
void ZANDOREX_CALL ZDP2P_SetIsCharge(intptr_t p1, intptr_t p2);

/* Prepushed resources. */
int32_t ZANDOREX_CALL ZDP2P_ClearExpirePrepushResource(intptr_t p1, intptr_t p2, intptr_t p3); /* -11111 */
int32_t ZANDOREX_CALL ZDP2P_SetPrepushTaskHttpMaxSpeed(intptr_t p1);                           /* -11111 */
int32_t ZANDOREX_CALL ZDP2P_SetPrepushResourceValidTimestamp(intptr_t p1, intptr_t p2, intptr_t p3,
                                                             intptr_t p4);                     /* -11111 */
int32_t ZANDOREX_CALL ZDP2P_GetPrepushResourceInfoList(intptr_t p1, intptr_t p2, intptr_t p3); /* -11111 */
void ZANDOREX_CALL ZDP2P_FreePrepushResourceInfoList(intptr_t p1, intptr_t p2);
int32_t ZANDOREX_CALL ZDP2P_SetTaskDownloadFileidList(intptr_t p1, intptr_t p2, intptr_t p3);  /* -11111 */

/* Peer network. */
void ZANDOREX_CALL SetUdpRecvCallback(intptr_t p1, intptr_t p2);
int32_t ZANDOREX_CALL SendUdpData(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5); /* 0 */
void ZANDOREX_CALL SetQuerySeedCallback(intptr_t p1, intptr_t p2);
int32_t ZANDOREX_CALL QuerySeed(intptr_t p1, intptr_t p2);                                         /* 0 */
int32_t ZANDOREX_CALL RelayPunchReq(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5); /* 0 */
void ZANDOREX_CALL SetRelayReqCallback(intptr_t p1, intptr_t p2);
void ZANDOREX_CALL SetRelayRspCallback(intptr_t p1, intptr_t p2);
int32_t ZANDOREX_CALL ReportFileID(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4);           /* 0 */
int32_t ZANDOREX_CALL TestPunchType(intptr_t p1);                                                  /* 0 */
int32_t ZANDOREX_CALL GetUdpIPAndPort(intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4);        /* 0 */
int64_t ZANDOREX_CALL GetPeerServerUin(void);                                                      /* 0; the kernel's 32-bit value sign-extended */
int32_t ZANDOREX_CALL GetNATType(void);                                                            /* 0 */

#ifdef __cplusplus
}
#endif

#endif /* ZANDOREX_H */
