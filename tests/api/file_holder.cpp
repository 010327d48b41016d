// A program that holds a file or folder for a moment, as backup, indexing or scanning software
// does: file_holder PATH EVENT opens PATH without sharing anything (a folder with backup
// semantics), prints "held" or "not held: error N", and keeps it open until the named event is set
// (at most a minute), so that a test can start a host meanwhile.
#include <windows.h>

#include <cstdio>

#include "release_event_win32.h"
#include "win32_handles.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: file_holder PATH EVENT\n");
    return 2;
  }
  const zx::UniqueObject release = zx::test::OpenReleaseEvent(argv[2]);
  const zx::UniqueFile held(
      CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!held) {
    std::printf("not held: error %lu\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  zx::test::WaitForRelease(release);
  return 0;
}
