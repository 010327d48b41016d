// Linked only into zandorEx_fast.dll: a start is good this long after binding (the build setting
// ZANDOREX_TEST_GOOD_START_DELAY_MS), so that a test shows the mark without waiting the product's
// minute.
#include <cstdint>

namespace zx {

extern const std::uint32_t kGoodStartDelayMs;
const std::uint32_t kGoodStartDelayMs = ZX_TEST_GOOD_START_DELAY_MS;

}  // namespace zx
