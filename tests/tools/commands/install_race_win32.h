// Updaters racing host starts in the user's kernel store: the naive one that copies a new
// zandor.dll over the package and writes kernel.ini key by key, and zandorex-tool install. Both run
// in this Windows process while host.exe starts again and again beside it, so that sharing modes
// apply between the updater and every host.
#pragma once
#include <string>

namespace zx::test {

enum class Updater {
  Naive,    // replaces the package's zandor.dll by copy, alternately with a kernel its manifest does not list
  Install,  // replaces the version not configured with other contents and switches to it, with the tool
};

struct RaceFigures {
  int rounds = 0;          // copies made, or installs run
  int replaced = 0;        // installs that moved an old folder aside and the new one into place
  int failedRounds = 0;    // copies or installs that failed
  int refusedInUse = 0;    // installs refused because a host that started before the last switch
                           // still had the version to replace loaded: the refusal that keeps it whole
  int starts = 0;
  int boundPackage = 0;    // bound a store package, with the bytes its manifest lists
  int boundInstalled = 0;  // fell back to the installed kernel
  int boundNothing = 0;    // no kernel at all
  int switchedOff = 0;     // found strategy 1 and left strategy 0: the update is frozen
  int heldBack = 0;        // found strategy 1, met the updater holding the package, and left it at 1
  int unchecked = 0;       // bound store bytes that no manifest lists
  std::string firstFailure;
};

// Lays out the store for the updater, then races it against host starts for about seconds, and
// on a machine too busy for minStarts starts in that time until there were as many; each loop is
// bounded by maxRounds and maxStarts. The store is left for the caller to remove.
RaceFigures RunInstallRace(Updater updater, double seconds, int maxRounds, int maxStarts, int minStarts = 0);

std::string Describe(const RaceFigures& f);

}  // namespace zx::test
