// Linked only into zandorEx_fast.dll: a start is good at an export called 2 s after binding, so
// that a test shows the late call's effect without waiting the product's minute.
#include <cstdint>

namespace zx {

extern const std::uint32_t kGoodStartCallDelayMs;
const std::uint32_t kGoodStartCallDelayMs = 2000;

}  // namespace zx
