// install_race naive|install [SECONDS]: the race figures of one updater against host starts, for
// the record; the tests assert what install must achieve.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "install_race_win32.h"
#include "user_store.h"

int main(int argc, char** argv) {
  constexpr int kMaxRounds = 100000;  // bounded even when the clock misbehaves
  constexpr int kMaxStarts = 2000;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "naive" && mode != "install") {
    std::fprintf(stderr, "usage: install_race naive|install [SECONDS]\n");
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  const auto updater = mode == "naive" ? zx::test::Updater::Naive : zx::test::Updater::Install;
  const zx::test::RaceFigures f = zx::test::RunInstallRace(updater, seconds, kMaxRounds, kMaxStarts);
  zx::test::ClearUserStore();
  std::printf("%s: %s\n", mode.c_str(), zx::test::Describe(f).c_str());
  return 0;
}
