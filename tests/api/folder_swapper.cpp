// An updater that swaps a whole folder, as one that renames the old package aside and moves a new
// one in does, over and over: folder_swapper TARGET OTHER ASIDE MILLISECONDS PAUSE. It renames
// TARGET to ASIDE and OTHER to TARGET, waits, and puts both back, until the time is up, retrying a
// rename that another process's hold refuses, and waits for up to PAUSE milliseconds between
// steps, a different time each round. It prints how many swaps it made and how many renames were
// refused, and exits with 1 when it made no swap at all, so that a race that never ran fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Bounds the loop when the clock does not: a swap takes four renames at least.
constexpr unsigned kMaxSwaps = 100000;
// A swap begun before the time was up is always undone, so that TARGET ends as it began; the
// holds it waits for last one start at most.
constexpr ULONGLONG kUndoMs = 10000;

unsigned refused = 0;

bool Rename(const char* from, const char* to, ULONGLONG deadline) {
  while (!MoveFileExA(from, to, 0)) {
    if (GetTickCount64() >= deadline) return false;
    // A start that found the store renamed aside creates one in its place, with the settings lock
    // file, and switches the update off in a new kernel.ini there, as it does for a store without
    // settings: all of it goes.
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      DeleteFileA((std::string(to) + "\\kernel.ini").c_str());
      DeleteFileA((std::string(to) + "\\kernel.ini.lock").c_str());
      RemoveDirectoryA(to);
    }
    ++refused;
    Sleep(0);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: folder_swapper TARGET OTHER ASIDE MILLISECONDS PAUSE\n");
    return 2;
  }
  const char* target = argv[1];
  const char* other = argv[2];
  const char* aside = argv[3];
  const ULONGLONG deadline = GetTickCount64() + std::strtoul(argv[4], nullptr, 10);
  const unsigned pause = unsigned(std::strtoul(argv[5], nullptr, 10)) + 1;

  unsigned swaps = 0;
  bool whole = true;
  while (swaps < kMaxSwaps && GetTickCount64() < deadline) {
    if (!Rename(target, aside, deadline)) break;
    const ULONGLONG undo = GetTickCount64() + kUndoMs;
    whole = Rename(other, target, undo);
    if (whole) {
      Sleep(swaps * 7 % pause);  // 7 and the pause share no factor often: the waits vary
      whole = Rename(target, other, undo);
    }
    whole = Rename(aside, target, undo) && whole;
    if (!whole) break;
    ++swaps;
    Sleep(swaps * 5 % pause);
  }
  std::printf("swaps %u refused %u%s\n", swaps, refused, whole ? "" : ", left unfinished");
  return swaps > 0 && whole ? 0 : 1;
}
