// Whether the settings a start judged are still those in the file: the comparison its writes rest
// on, natively.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "judged_settings.h"

namespace zx {
namespace {

// A [kernel] section holding lines, as the profile functions hand it over.
KernelSettings Kernel(std::initializer_list<const char*> lines) {
  std::string list;
  for (const char* line : lines) list.append(line).push_back('\0');
  list.push_back('\0');
  KernelSettings s;
  s.AddSectionLines(kKernelSection, list.data(), list.size());
  return s;
}

TEST(SameJudgedSettings, EveryJudgedKeyHoldsTheSameTextOrIsMissingFromBoth) {
  constexpr std::string_view kKeys[] = {kStrategyKey, kVersionKey};
  struct Row {
    int n;
    std::initializer_list<const char*> judged, now;
    bool same;
  } rows[] = {
      {1, {"strategy=1", "version=5"}, {"version=5", "strategy=1"}, true},
      {2, {"strategy=1", "version=5"}, {"strategy=1", "version=6"}, false},
      {3, {"strategy=1"}, {"strategy=1", "version=5"}, false},  // present in the file only
      {4, {"strategy=1", "version=5"}, {"strategy=1"}, false},  // present in what was judged only
      {5, {"strategy=1"}, {"strategy=1"}, true},                // missing from both
      {6, {"strategy=1", "version=5"}, {"strategy=1", "version=05"}, false},  // text, not number
      {7, {"strategy=1", "flag=0"}, {"strategy=1", "flag=1"}, true},           // not a judged key
      {8, {"strategy=1", "version="}, {"strategy=1"}, false},  // empty is there, not missing
  };
  for (const Row& row : rows) {
    const KernelSettings judged = Kernel(row.judged), now = Kernel(row.now);
    EXPECT_EQ(SameJudgedSettings(judged, now, kKeys), row.same) << "row " << row.n;
    EXPECT_EQ(SameJudgedSettings(now, judged, kKeys), row.same) << "row " << row.n << ", the other way";
  }
}

}  // namespace
}  // namespace zx
