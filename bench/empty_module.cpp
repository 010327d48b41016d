// A module that does nothing when loaded, built with the options of zandorEx.dll: what any DLL costs
// the host to load and release, without any binding.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
