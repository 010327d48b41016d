/* One translation unit for the header's compile checks: ZX_DEFINE defines an export as a host's
 * own stub would; otherwise the unit calls one. */
#include "zandorEx.h"

#if defined(ZX_DEFINE)
int32_t ZANDOREX_CALL ZDP2P_IsInit(void) { return 0; }
#else
int32_t CallIsInit(void) { return ZDP2P_IsInit(); }
#endif
