// The portable parts of the store files: the texts and the wait of the store lock, the settings limit, folder paths.
#include <cstdlib>
#include <string>

#include "ansi_text.h"
#include "store_files.h"
#include "store_names.h"

namespace zx::tool {

namespace {
constexpr std::uint32_t kDefaultLockWaitMs = 10000;  // longer than any install of a real package takes
constexpr std::uint32_t kMaxLockWaitMs = 600000;
}  // namespace

std::uint32_t StoreLockWaitMs() {
  const char* text = std::getenv("ZANDOREX_TOOL_LOCK_WAIT_MS");
  std::uint32_t ms = 0;
  if (text == nullptr || !ParseVersion(text, ms) || ms > kMaxLockWaitMs) return kDefaultLockWaitMs;
  return ms;
}

std::string StoreLockMessage(std::uint32_t waitedMs) {
  std::string text = "another zandorex-tool command is changing this store (waited ";
  text += std::to_string(waitedMs / 1000);
  if (const std::uint32_t tenths = waitedMs % 1000 / 100; tenths != 0 || waitedMs < 1000) {
    text += '.';
    text += char('0' + tenths);
  }
  text += " s)";
  return text;
}

std::string LockNotAFileMessage(const std::string& path) {
  return "the store lock " + path + " is not a plain file (a folder or a link is in its way): move it aside";
}

std::string FolderWithSeparator(std::string folder) {
#ifdef _WIN32
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  // By character: a name ending in 表 (0x95 0x5C in 932) still needs its separator.
  if (!EndsWithSeparator(folder, ProcessCodePage().isLeadByte)) folder += kSeparator;
  return folder;
}

std::string OversizedSettingsText(std::uint64_t size) {
  return "it is " + std::to_string(size) + " bytes, more than the " + std::to_string(kSettingsFileMaxBytes) +
         " the library reads (it binds the installed kernel and writes nothing)";
}

}  // namespace zx::tool
