/* Compiled as C89, where only the array-size fallback can hold the layout. */
#include "zandorEx.h"

int zandorex_header_c89_compiles(void) { return (int)sizeof(InitInfo); }
