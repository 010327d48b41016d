// An updater that replaces a package's kernel as installers do, by copy and rename, over and over:
// racing_updater TARGET FIRST SECOND MILLISECONDS PAUSE. It puts FIRST and SECOND in turn in place
// of TARGET until the time is up, retrying a rename that another process's sharing mode refuses,
// and waits between replacements for up to PAUSE milliseconds, a different time each round, so
// that replacements land at every point of a start. It prints how many replacements it made and
// how many renames were refused, and exits with 1 when it made no replacement at all, so that a
// race that never ran fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Bounds the loop when the clock does not: a replacement takes at least a copy of a small file.
constexpr unsigned kMaxReplacements = 100000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: racing_updater TARGET FIRST SECOND MILLISECONDS PAUSE\n");
    return 2;
  }
  const std::string target = argv[1];
  const char* sources[] = {argv[2], argv[3]};
  const std::string temp = target + ".new";
  const ULONGLONG deadline = GetTickCount64() + std::strtoul(argv[4], nullptr, 10);
  const unsigned pause = unsigned(std::strtoul(argv[5], nullptr, 10)) + 1;

  unsigned replacements = 0, refused = 0, rounds = 0;
  while (GetTickCount64() < deadline && rounds++ < kMaxReplacements) {
    if (!CopyFileA(sources[replacements % 2], temp.c_str(), FALSE)) continue;
    bool moved = false;
    while (!(moved = MoveFileExA(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) &&
           GetTickCount64() < deadline) {
      ++refused;
      Sleep(0);
    }
    if (!moved) break;
    ++replacements;
    Sleep(replacements * 7 % pause);  // 7 and the pause share no factor often: the waits vary
  }
  DeleteFileA(temp.c_str());
  std::printf("replacements %u refused %u\n", replacements, refused);
  return replacements > 0 ? 0 : 1;
}
