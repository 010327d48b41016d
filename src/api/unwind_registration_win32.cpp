// The module's start file for its unwind tables, linked in place of GCC's crtbegin.o.
//
// GCC's own start file looks, at every load, for a shared GCC runtime in the process and, when a
// host has one loaded for other modules, registers this module's tables with that runtime. This
// module links its runtime statically and throws through its own unwinder, which then finds no
// tables: the first exception, such as the manifest reader's on a short fileinfo.dat, would end the
// host process. The lookup also walks the DLL search path, about a millisecond per load under Wine.
// Here the tables always go to the unwinder linked into this module.
//
// GCC's crtend.o, linked unchanged, calls __gcc_register_frame as a static constructor and closes
// the table this file opens. Built without unwind tables of its own, so that the table's start is
// the start of this file's part of .eh_frame, where GCC's file puts it.
#include <stdlib.h>

extern "C" {

void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);

extern const char __EH_FRAME_BEGIN__[];
asm(".section .eh_frame,\"dr\"\n"
    "___EH_FRAME_BEGIN__:\n"
    ".text\n");

// The unwinder's bookkeeping for this module's tables: six words in this runtime, with room to spare.
static void* gUnwindObject[16];

void __gcc_deregister_frame() { __deregister_frame_info(__EH_FRAME_BEGIN__); }

void __gcc_register_frame() {
  __register_frame_info(__EH_FRAME_BEGIN__, gUnwindObject);
  atexit(__gcc_deregister_frame);
}

}  // extern "C"
