// KernelSettings against real settings files read and written by the profile functions. Cases hold
// whether or not the profile functions trim blanks or skip writes that change nothing.
#include <gtest/gtest.h>

#include <string>

#include "kernel_settings.h"
#include "package_builder.h"
#include "user_store.h"

namespace zx {
namespace {

using test::ProfileSectionLines;
using test::ProfileValue;

// Writes a kernel.ini into a scratch folder, loads it through KernelSettings and checks both the
// map in memory and the file on disk. Map keys are section and key joined without a separator and
// are case-sensitive, while the profile functions ignore case, and several cases turn on that
// difference. The SetInt cases load first, since the object writes to the path it was loaded from.
// An empty text creates no file, which is how the missing-file cases are set up.
struct ScratchIni {
  std::string folder = test::ScratchFolder("settings");
  test::RemoveOnExit cleanup{folder};
  std::string path = folder + "kernel.ini";
  explicit ScratchIni(std::string_view text) {
    if (!text.empty()) test::WriteFileBytes(path, text);
  }
};

// The result of LoadFrom is not checked, because some cases load a path whose file or folder does
// not exist.
KernelSettings Loaded(const std::string& path) {
  KernelSettings s;
  s.LoadFrom(path);
  return s;
}

TEST(KernelSettingsLoad, ReadsEverySectionIntoTheMap) {
  ScratchIni ini(
      "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"
      "[other]\r\nname=value=more\r\nempty=\r\nno equals here\r\n");
  const std::string before = test::FileText(ini.path);
  const KernelSettings s = Loaded(ini.path);
  // A value is split off at the first equals sign, so "name=value=more" keeps "value=more". The
  // line without an equals sign gives no entry, while "empty=" gives an entry with an empty text.
  const std::map<std::string, std::string> expected = {
      {"kernelstrategy", "1"}, {"kernelversion", "123"}, {"kernelflag", "0"}, {"kernelorigin_version", "33"},
      {"othername", "value=more"}, {"otherempty", ""},
  };
  EXPECT_EQ(s.values(), expected);
  EXPECT_EQ(s.path(), ini.path);
  EXPECT_EQ(s.GetInt("kernel", "strategy"), 1);
  EXPECT_EQ(s.GetInt("kernel", "version"), 123);
  EXPECT_EQ(s.GetInt("kernel", "flag"), 0);
  EXPECT_EQ(s.GetInt("kernel", "origin_version"), 33);
  // Loading must leave the file as it was, byte for byte.
  EXPECT_EQ(test::FileText(ini.path), before);
}

TEST(KernelSettingsLoad, MissingFileGivesAnEmptyMap) {
  ScratchIni ini("");
  const KernelSettings s = Loaded(ini.path);
  EXPECT_TRUE(s.values().empty());
  EXPECT_EQ(s.GetInt("kernel", "strategy"), 0);
  EXPECT_FALSE(test::FileExists(ini.path));
}

TEST(KernelSettingsLoad, MapKeysJoinSectionAndKeyExactly) {
  struct Row {
    int n;
    const char* text;
    std::int32_t strategy;
  };
  // In row 1, "kern" + "elstrategy" and "kernel" + "strategy" both make "kernelstrategy", and the
  // earlier section wins with 5. Row 2 is stored as "KernelStrategy", so the lookup misses and
  // gives 0. Row 3 keeps the first of two equal keys, and in row 4 the text "1=2" is read as 1,
  // because parsing stops at the equals sign.
  const Row rows[] = {
      {1, "[kern]\r\nelstrategy=5\r\n[kernel]\r\nstrategy=1\r\n", 5},
      {2, "[Kernel]\r\nStrategy=1\r\n", 0},
      {3, "[kernel]\r\nstrategy=4\r\nstrategy=6\r\n", 4},
      {4, "[kernel]\r\nstrategy=1=2\r\n", 1},
  };
  for (const Row& r : rows) {
    ScratchIni ini(r.text);
    EXPECT_EQ(Loaded(ini.path).GetInt("kernel", "strategy"), r.strategy) << "row " << r.n;
  }
}

TEST(KernelSettingsLoad, ReadsNoMoreThanOneBufferPerList) {
  // A section far longer than a buffer, and a section list far longer than a buffer: what was
  // delivered is read, nothing beyond it, and nothing past either buffer.
  std::string text = "[kernel]\r\nstrategy=7\r\n";
  // The filler puts more than 7,800 characters between strategy and version, so version falls
  // outside what one buffer delivers and reads as 0. The 400 section names do the same to [late]
  // in the section list.
  for (int i = 0; i < 400; ++i) text += "filler" + std::to_string(i) + "=0123456789\r\n";
  text += "version=123\r\n";
  for (int i = 0; i < 400; ++i) text += "[section" + std::to_string(i) + "]\r\nk=v\r\n";
  text += "[late]\r\nflag=1\r\n";
  ScratchIni ini(text);
  const KernelSettings s = Loaded(ini.path);
  EXPECT_EQ(s.GetInt("kernel", "strategy"), 7);
  EXPECT_EQ(s.GetInt("kernel", "version"), 0);
  // The first of the many sections is still read, so a cut list loses only its end.
  EXPECT_EQ(s.values().count("section0k"), 1u);
  EXPECT_EQ(s.values().count("lateflag"), 0u);
}

TEST(KernelSettingsSetInt, WritesTheMapAndTheFile) {
  struct Row {
    int n;
    const char* text;  // "" for no file
  };
  // The rows go from no file, to a file without the section, to a section without the key, to a
  // key that is already there.
  const Row rows[] = {
      {1, ""},
      {2, "[other]\r\nkey=1\r\n"},
      {3, "[kernel]\r\nversion=123\r\n"},
      {4, "[kernel]\r\nversion=123\r\nstrategy=1\r\nflag=0\r\n"},
  };
  for (const Row& r : rows) {
    ScratchIni ini(r.text);
    KernelSettings s = Loaded(ini.path);
    // Copied before SetInt, so the comparison also catches any other entry that the write adds,
    // drops or alters.
    std::map<std::string, std::string> expected = s.values();
    expected.insert_or_assign("kernelstrategy", std::string(1, '0'));
    EXPECT_TRUE(s.SetInt("kernel", "strategy", 0)) << "row " << r.n;
    EXPECT_EQ(s.values(), expected) << "row " << r.n;
    // The file now reads back as the map, with every other line kept.
    EXPECT_EQ(Loaded(ini.path).values(), expected) << "row " << r.n;
  }
}

TEST(KernelSettingsSetInt, WritesDecimalText) {
  struct Row {
    int n;
    std::int32_t value;
    const char* text;
  };
  // 2147483648 does not fit in an int, so the lowest value is written as -2147483647 - 1.
  const Row rows[] = {{1, 0, "0"}, {2, 42, "42"}, {3, -7, "-7"}, {4, -2147483647 - 1, "-2147483648"}};
  for (const Row& r : rows) {
    ScratchIni ini("");
    KernelSettings s = Loaded(ini.path);
    s.SetInt("kernel", "version", r.value);
    EXPECT_EQ(s.values().at("kernelversion"), r.text) << "row " << r.n;
    EXPECT_EQ(ProfileValue(ini.path, "kernel", "version"), r.text) << "row " << r.n;
  }
}

TEST(KernelSettingsSetInt, ReplacesAKeyOfOtherCaseInPlace) {
  ScratchIni ini("[Kernel]\r\nStrategy=1\r\n");
  KernelSettings s = Loaded(ini.path);
  // The file holds 1, but under "KernelStrategy" in the map, so the exact lookup finds nothing.
  ASSERT_EQ(s.GetInt("kernel", "strategy"), 0);
  s.SetInt("kernel", "strategy", 0);
  const std::vector<std::string> lines = ProfileSectionLines(ini.path, "kernel");
  // The profile functions match names without regard to case, so the write must replace the
  // existing line and not add a second one.
  ASSERT_EQ(lines.size(), 1u);
  // Compared without case, so the key may keep its old spelling in the file or take the new one.
  EXPECT_EQ(_stricmp(lines[0].c_str(), "strategy=0"), 0) << lines[0];
}

TEST(KernelSettingsSetInt, FailedWriteStillChangesTheMap) {
  const std::string folder = test::ScratchFolder("settings_missing");
  test::RemoveOnExit cleanup{folder};
  // The parent folder is never created, and a profile write does not create folders, so the write
  // has to fail.
  const std::string path = folder + "absent\\kernel.ini";
  KernelSettings s = Loaded(path);
  EXPECT_FALSE(s.SetInt("kernel", "strategy", 0));
  // The new value holds in memory even though it was not stored, so later reads from this object
  // see 0.
  EXPECT_EQ(s.values().at("kernelstrategy"), "0");
  EXPECT_FALSE(test::FolderExists(folder + "absent"));
}

}  // namespace
}  // namespace zx
