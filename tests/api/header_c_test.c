/* The public header compiles as C; the layout holds at run time too. */
#include <stddef.h>
#include <stdio.h>

#include "zandorEx.h"

int main(void) {
  int ok = sizeof(InitInfo) == 516 && offsetof(InitInfo, StructSize) == 0 && offsetof(InitInfo, OsVersion) == 4 &&
           offsetof(InitInfo, DeviceID) == 132 && offsetof(InitInfo, AppVersion) == 260 &&
           offsetof(InitInfo, GUID) == 388;
  if (!ok) printf("InitInfo layout differs\n");
  return ok ? 0 : 1;
}
