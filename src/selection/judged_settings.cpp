#include "judged_settings.h"

namespace zx {

bool SameJudgedSettings(const KernelSettings& judged, const KernelSettings& now,
                        std::span<const std::string_view> judgedKeys) {
  for (std::string_view key : judgedKeys) {
    const std::string mapKey = SettingsMapKey(kKernelSection, key);
    const auto a = judged.values().find(mapKey);
    const auto b = now.values().find(mapKey);
    const bool inA = a != judged.values().end(), inB = b != now.values().end();
    if (inA != inB || (inA && a->second != b->second)) return false;
  }
  return true;
}

}  // namespace zx
