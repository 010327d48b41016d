#include "running_starts_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace zx {
namespace {

// "Local\zandorEx.start.<64-bit FNV-1a of the settings path>.<number>": one name per store and
// start, within the limit of an object name whatever the path's length.
std::string StartObjectName(const std::string& settingsPath, std::int32_t number) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : settingsPath) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  // Written out by hand: the formatted printing functions would come into the library for this alone.
  constexpr char kHexDigits[] = "0123456789abcdef";
  std::string name = "Local\\zandorEx.start.";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHexDigits[(hash >> shift) & 0xF];
  name += '.';
  name += std::to_string(number);
  return name;
}

}  // namespace

UniqueObject MarkStartRunning(const std::string& settingsPath, std::int32_t number) {
  return UniqueObject(CreateEventA(nullptr, TRUE, FALSE, StartObjectName(settingsPath, number).c_str()));
}

std::int32_t RunningCountedStarts(const std::string& settingsPath, std::int32_t newest, std::int32_t count) {
  std::int32_t running = 0;
  const std::int32_t looked = std::min({count, newest, kMaxRunningStartsLooked});
  for (std::int32_t i = 0; i < looked; ++i) {
    const UniqueObject start(OpenEventA(SYNCHRONIZE, FALSE, StartObjectName(settingsPath, newest - i).c_str()));
    running += start ? 1 : 0;
  }
  return running;
}

}  // namespace zx
