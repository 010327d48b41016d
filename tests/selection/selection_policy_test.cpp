#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kernel_settings.h"
#include "selection_policy.h"

namespace zx {
namespace {

constexpr int kNotCalled = -1;  // the verifier's answer column when it must not be asked
constexpr int kHeld = 2;        // the verifier's answer: another program held a file of the package

struct Row {
  int n;
  std::int32_t strategy, version, flag, origin;
  std::uint32_t installed;
  int verifierAnswer;  // 0 (fails), 1 (passes), kHeld, or kNotCalled
  SelectionRow row;
  bool useUpdated, switchOff;
};

TEST(DecideKernel, DecisionTable) {
  using R = SelectionRow;
  const Row rows[] = {
      // n  strat  version  flag  origin  installed  verifier  row  updated  off
      {1, 1, 123, 0, 33, 34, kNotCalled, R::VersionMismatch, false, true},
      {2, 0, 123, 0, 33, 34, kNotCalled, R::VersionMismatch, false, true},
      {3, 1, 123, 2, 33, 0, kNotCalled, R::VersionMismatch, false, true},
      {4, 1, 123, 0, -1, 65535, kNotCalled, R::VersionMismatch, false, true},
      {5, 1, 123, 0, 33 + 65536, 33, kNotCalled, R::VersionMismatch, false, true},
      {6, 1, 123, 1, 33, 33, 0, R::Rejected, false, true},
      {7, 0, 123, 1, 33, 33, 0, R::Rejected, false, true},
      {8, 1, 123, 0, 33, 33, 0, R::VerificationFailed, false, true},
      {9, 0, 123, 0, 33, 33, 0, R::VerificationFailed, false, true},
      {10, 1, 123, 2, 33, 33, 0, R::VerificationFailed, false, true},
      {11, 1, 123, -1, 33, 33, 0, R::VerificationFailed, false, true},
      {12, 0, 123, 0, 33, 33, 1, R::StrategyOff, false, false},
      {13, 1, 123, 0, 33, 33, 1, R::Updated, true, false},
      {14, -5, 123, 0, 33, 33, 1, R::Updated, true, false},
      {15, 1, 123, 2, 33, 33, 1, R::FlagOther, false, false},
      {16, 1, 123, -1, 33, 33, 1, R::FlagOther, false, false},
      {17, 0, 123, 2, 33, 33, 1, R::FlagOther, false, false},
      // No settings at all and no installed kernel: version 0 is verified.
      {18, 0, 0, 0, 0, 0, 0, R::VerificationFailed, false, true},
      {19, 1, -1, 0, 0, 0, 1, R::Updated, true, false},
      // A package held by another program for a moment: the installed kernel, and nothing is
      // written, whatever the flag, so that the next start checks again.
      {20, 1, 123, 0, 33, 33, kHeld, R::Held, false, false},
      {21, 1, 123, 1, 33, 33, kHeld, R::Held, false, false},
      {22, 1, 123, 2, 33, 33, kHeld, R::Held, false, false},
  };
  for (const Row& r : rows) {
    const SelectionSettings s{r.strategy, r.version, r.flag, r.origin};
    int calls = 0;
    std::uint32_t seenVersion = 0;
    bool seenReject = false;
    const SelectionDecision d = DecideKernel(s, r.installed, [&](std::uint32_t v, bool reject) {
      ++calls;
      seenVersion = v;
      seenReject = reject;
      return r.verifierAnswer == kHeld ? PackageOutcome::Held
             : r.verifierAnswer == 1   ? PackageOutcome::Passed
                                       : PackageOutcome::Failed;
    });
    const bool called = r.verifierAnswer != kNotCalled;
    EXPECT_EQ(d.row, r.row) << "row " << r.n;
    EXPECT_EQ(d.useUpdated, r.useUpdated) << "row " << r.n;
    EXPECT_EQ(d.switchStrategyOff, r.switchOff) << "row " << r.n;
    EXPECT_EQ(d.verificationCalled, called) << "row " << r.n;
    EXPECT_EQ(calls, called ? 1 : 0) << "row " << r.n;
    if (called) {
      EXPECT_EQ(seenVersion, static_cast<std::uint32_t>(r.version)) << "row " << r.n;
      EXPECT_EQ(seenReject, r.flag == 1) << "row " << r.n;
      EXPECT_EQ(d.reject, r.flag == 1) << "row " << r.n;
    }
  }
}

TEST(DecideKernel, NegativeVersionIsVerifiedAsUnsigned) {
  std::uint32_t seen = 0;
  DecideKernel({1, -1, 0, 33}, 33, [&](std::uint32_t v, bool) {
    seen = v;
    return PackageOutcome::Passed;
  });
  EXPECT_EQ(seen, 4294967295u);
}

TEST(ReadSelectionSettings, ReadsTheFourKeysOfSectionKernel) {
  KernelSettings k;
  const char lines[] = "origin_version=33\0flag=-1\0version=4294967295\0strategy=7\0\0";
  k.AddSectionLines("kernel", lines, sizeof lines);
  const char other[] = "strategy=9\0\0";
  k.AddSectionLines("other", other, sizeof other);
  const SelectionSettings s = ReadSelectionSettings(k);
  EXPECT_EQ(s.strategy, 7);
  EXPECT_EQ(s.version, 2147483647);  // saturated: the file cannot name versions above that
  EXPECT_EQ(s.flag, -1);
  EXPECT_EQ(s.originVersion, 33);
  EXPECT_EQ(s.maxFailedStarts, 0);
  EXPECT_EQ(s.failedStarts, 0);
  const char guard[] = "failed_starts=2\0max_failed_starts=3\0\0";
  k.AddSectionLines("kernel", guard, sizeof guard);
  EXPECT_EQ(ReadSelectionSettings(k).maxFailedStarts, 3);
  EXPECT_EQ(ReadSelectionSettings(k).failedStarts, 2);
}

// The crash guard acts only where the update would be bound: every other row is as without it.
TEST(DecideKernel, CrashGuard) {
  using R = SelectionRow;
  struct GuardRow {
    int n;
    std::int32_t strategy, flag, origin, maxFailed, failed;
    bool passes;
    SelectionRow row;
    bool useUpdated, switchOff, count;
    std::int32_t next;  // NextFailedStarts where counted
    std::int32_t running = 0;  // counted starts whose players still run
  } rows[] = {
      // n strat flag origin max failed passes row updated off count next [running]
      {1, 1, 0, 33, 0, 0, true, R::Updated, true, false, false, 0},  // off: absent or 0
      {2, 1, 0, 33, 0, 9, true, R::Updated, true, false, false, 0},
      {3, 1, 0, 33, -3, 9, true, R::Updated, true, false, false, 0},  // negative is off too
      {4, 1, 0, 33, 3, 0, true, R::Updated, true, false, true, 1},
      {5, 1, 0, 33, 3, 2, true, R::Updated, true, false, true, 3},
      {6, 1, 0, 33, 3, -7, true, R::Updated, true, false, true, 1},  // a negative count starts from 0
      {7, 1, 0, 33, 3, 3, true, R::GuardTripped, false, true, false, 0},
      {8, 1, 0, 33, 3, 2147483647, true, R::GuardTripped, false, true, false, 0},
      {9, 1, 0, 33, 2147483647, 2147483646, true, R::Updated, true, false, true, 2147483647},
      {10, 0, 0, 33, 3, 3, true, R::StrategyOff, false, false, false, 0},
      {11, 1, 2, 33, 3, 3, true, R::FlagOther, false, false, false, 0},
      {12, 1, 0, 33, 3, 3, false, R::VerificationFailed, false, true, false, 0},
      {13, 1, 0, 34, 3, 3, true, R::VersionMismatch, false, true, false, 0},
      // Players still running are not failed starts; the count goes on past the limit, saturated.
      {14, 1, 0, 33, 2, 2, true, R::Updated, true, false, true, 3, 1},
      {15, 1, 0, 33, 2, 3, true, R::Updated, true, false, true, 4, 2},
      {16, 1, 0, 33, 2, 4, true, R::GuardTripped, false, true, false, 0, 2},
      {17, 1, 0, 33, 2, 3, true, R::GuardTripped, false, true, false, 0, -5},
      {18, 1, 0, 33, 2, 2147483647, true, R::Updated, true, false, true, 2147483647, 2147483647},
  };
  for (const GuardRow& r : rows) {
    SelectionSettings s{r.strategy, 123, r.flag, r.origin};
    s.maxFailedStarts = r.maxFailed;
    s.failedStarts = r.failed;
    const SelectionDecision d = DecideKernel(
        s, 33, [&](std::uint32_t, bool) { return r.passes ? PackageOutcome::Passed : PackageOutcome::Failed; },
        r.running);
    EXPECT_EQ(d.row, r.row) << "row " << r.n;
    EXPECT_EQ(d.useUpdated, r.useUpdated) << "row " << r.n;
    EXPECT_EQ(d.switchStrategyOff, r.switchOff) << "row " << r.n;
    EXPECT_EQ(d.countStart, r.count) << "row " << r.n;
    if (r.count) {
      EXPECT_EQ(NextFailedStarts(s), r.next) << "row " << r.n;
    }
  }
}

// Players counting and going well in any order, on one settings file: a good start clears the
// counts made before its own and keeps those made after it.
TEST(CrashGuardCounts, AGoodStartClearsOnlyTheCountsBeforeItsOwn) {
  struct Row {
    int n;
    const char* events;  // cX: player X is counted; gX: X's start goes well
    std::int32_t failedAfter;
  } rows[] = {
      {1, "cA gA", 0},
      {2, "cA cB gA", 1},        // B started after A and crashed, or still runs: its count stays
      {3, "cA cB gB", 0},        // B's good start clears A's earlier count
      {4, "cA cB gB gA", 0},
      {5, "cA cB cC gB", 1},
      {6, "cA cB cC gB gA", 1},  // A's later good start does not clear C's count
      {7, "cA cB cC gC gA", 0},
      {8, "cA gA cB cC gB", 1},
  };
  for (const Row& r : rows) {
    SelectionSettings file;
    std::map<char, std::int32_t> numbers;
    for (const char* e = r.events; *e != '\0'; e += e[2] == ' ' ? 3 : 2) {
      if (e[0] == 'c') {
        const StartCount c = CountStart(file);
        EXPECT_EQ(c.failedStarts, file.failedStarts + 1) << "row " << r.n;
        file.failedStarts = c.failedStarts;
        file.countedStarts = numbers[e[1]] = c.number;
      } else {
        file.failedStarts = FailedStartsAfterGoodStart(file, numbers.at(e[1]));
      }
    }
    EXPECT_EQ(file.failedStarts, r.failedAfter) << "row " << r.n;
  }
}

TEST(CrashGuardCounts, NumbersAndCountsStayInRange) {
  struct Row {
    int n;
    std::int32_t failed, counted;  // as the file holds them
    std::int32_t nextFailed, number;  // CountStart
    std::int32_t goodNumber, afterGood;  // FailedStartsAfterGoodStart for that number
  } rows[] = {
      {1, 0, 0, 1, 1, 1, 0},
      {2, 3, 10, 4, 11, 8, 2},             // two counts after number 8
      {3, 3, 10, 4, 11, 5, 3},             // never more than the file holds
      {4, -4, -9, 1, 1, 1, 0},             // hand-written negatives count as 0
      {5, 2, 2147483647, 3, 1, 2147483647, 0},  // numbering starts again after the largest
      {6, 2147483647, 5, 2147483647, 6, 2, 3},
      {7, 3, 2, 4, 3, 9, 0},               // numbers went back (a rewritten file): all cleared
  };
  for (const Row& r : rows) {
    SelectionSettings s;
    s.failedStarts = r.failed;
    s.countedStarts = r.counted;
    const StartCount c = CountStart(s);
    EXPECT_EQ(c.failedStarts, r.nextFailed) << "row " << r.n;
    EXPECT_EQ(c.number, r.number) << "row " << r.n;
    EXPECT_EQ(FailedStartsAfterGoodStart(s, r.goodNumber), r.afterGood) << "row " << r.n;
  }
}

}  // namespace
}  // namespace zx
