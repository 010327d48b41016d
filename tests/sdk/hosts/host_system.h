/* What the hosts below need from the system, declared here: they are built without the Windows
 * SDK and without a C runtime, as a host team's CI may build them. */
#ifndef ZX_HOST_SYSTEM_H
#define ZX_HOST_SYSTEM_H

#ifdef __cplusplus
extern "C" {
#endif

#define ZX_STD_OUTPUT_HANDLE ((unsigned long)-11)

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long bytes,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);

/* The fake kernel's own exports (the kernel beside the host in the forwarding runs). */
typedef int(__stdcall* ZxSetResultFn)(const char* entry, int result);
typedef int(__stdcall* ZxCallCountFn)(const char* entry);
typedef void(__stdcall* ZxResetFn)(void);
typedef const char*(__stdcall* ZxVariantFn)(void);

static void ZxWrite(const char* text) {
  unsigned long length = 0;
  unsigned long written = 0;
  while (text[length] != '\0') ++length;
  WriteFile(GetStdHandle(ZX_STD_OUTPUT_HANDLE), text, length, &written, 0);
}

static void ZxWriteNumber(int value) {
  char digits[12];
  int at = (int)sizeof digits - 1;
  unsigned int magnitude = value < 0 ? 0u - (unsigned int)value : (unsigned int)value;
  digits[at] = '\0';
  do {
    digits[--at] = (char)('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude != 0u);
  if (value < 0) digits[--at] = '-';
  ZxWrite(digits + at);
}

#ifdef __cplusplus
}
#endif

#endif
