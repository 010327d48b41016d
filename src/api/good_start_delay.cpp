// Alone in its object, so that a test build of the DLL can link another value in its place.
#include <cstdint>

namespace zx {

extern const std::uint32_t kGoodStartDelayMs;
const std::uint32_t kGoodStartDelayMs = 60000;  // a minute of use

}  // namespace zx
