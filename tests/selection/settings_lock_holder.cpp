// Another program that takes the settings lock and keeps it, as a start or a tool stuck in its
// read or write would: settings_lock_holder SETTINGS EVENT locks SETTINGS's lock with the library's
// own code, prints "held" or "not held: N" (the lock's state), and keeps it until the named event
// is set (at most a minute), or until it is ended from outside.
#include <windows.h>

#include <cstdio>

#include "release_event_win32.h"
#include "settings_lock.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: settings_lock_holder SETTINGS EVENT\n");
    return 2;
  }
  const zx::UniqueObject release = zx::test::OpenReleaseEvent(argv[2]);
  const zx::SettingsLock lock = zx::LockSettingsFile(argv[1]);
  if (!lock.held()) {
    std::printf("not held: %d\n", static_cast<int>(lock.state));
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  zx::test::WaitForRelease(release);
  return 0;
}
