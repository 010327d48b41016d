// The tool's own reading and rewriting of kernel.ini, held to the library's reader.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "kernel_settings.h"
#include "kernel_settings_text.h"
#include "package_builder.h"
#include "selection_policy.h"
#include "store_settings.h"

namespace zx {
namespace {

using tool::SettingValue;

constexpr SettingValue kInstall123[] = {{"strategy", 1}, {"version", 123}, {"flag", 0}, {"origin_version", 33}};

TEST(KernelSettingsText, SetsTheFourKeysAndKeepsEverythingElseInOrder) {
  struct Row {
    int n;
    const char* before;
    const char* after;
  } rows[] = {
      {1, "", "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
      // Other sections around it, a comment, an unknown key, the keys in another case and with
      // blanks, a later duplicate; the file's LF endings are kept.
      {2,
       "; top\n[a]\nx=1\n[ Kernel ]\n; why\n Strategy = 0\nextra=e=2\nVERSION=7\nstrategy=9\n\n[b]\ny=2\n",
       "; top\n[a]\nx=1\n[kernel]\n; why\nstrategy=1\nextra=e=2\nversion=123\nflag=0\norigin_version=33\n\n[b]\ny=2\n"},
      // No [kernel]: appended; a last line without an ending gets one.
      {3, "[a]\r\nx=1", "[a]\r\nx=1\r\n[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
      // Only the first [kernel] is the one the profile functions read; the second stays as it was.
      {4, "[kernel]\nflag=1\n[kernel]\nflag=2\n",
       "[kernel]\nflag=0\nstrategy=1\nversion=123\norigin_version=33\n[kernel]\nflag=2\n"},
      // A lone CR ends a line as the profile functions take it; such a file is written with CR LF.
      {5, "[other]\rkeep=1\r[kernel]\rstrategy=0\rversion=3\r",
       "[other]\r\nkeep=1\r\n[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
      // A UTF-8 mark is no part of the first section's name, and stays.
      {6, "\xEF\xBB\xBF[kernel]\r\nstrategy=0\r\n",
       "\xEF\xBB\xBF[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tool::WithKernelValues(row.before, kInstall123), row.after) << row.n;
  }
  // One key alone, as remove --force writes it: the others stay.
  const SettingValue off[] = {{"strategy", 0}};
  EXPECT_EQ(tool::WithKernelValues("[kernel]\r\nstrategy=1\r\nversion=5\r\n", off), "[kernel]\r\nstrategy=0\r\nversion=5\r\n");
}

TEST(KernelSettingsText, ReadsAsTheLibraryReadsWhatTheProfileFunctionsDeliver) {
  KernelSettings s;
  tool::LoadSettingsText(
      "[kern]\nelstrategy=5\n[ kernel ]\n; version=9\n version = 8 \nstrategy=1\n[KERNEL]\nflag=3\n[kernel]\nflag=4\n", s);
  const SelectionSettings read = ReadSelectionSettings(s);
  EXPECT_EQ(read.strategy, 5);  // kern + elstrategy came first under the same map key
  EXPECT_EQ(read.version, 8);
  EXPECT_EQ(read.flag, 0);  // a repeated section is read from its first occurrence

  for (const char* text : {"\xEF\xBB\xBF[kernel]\nversion=4\n", "[a]\rx=1\r\n[kernel]\rversion=4\n"}) {
    KernelSettings t;
    tool::LoadSettingsText(text, t);
    EXPECT_EQ(ReadSelectionSettings(t).version, 4) << text;
  }
  // What the reader cannot take as the profile functions do is named, so that it is never rewritten.
  EXPECT_EQ(tool::UnmirroredSettingsText("[kernel]\r\nstrategy=1\r\n"), "");
  EXPECT_EQ(tool::UnmirroredSettingsText("\xFF\xFE[\0k\0"), "it is UTF-16 text");
  EXPECT_EQ(tool::UnmirroredSettingsText(std::string_view("[kernel]\0x", 10)), "it holds NUL bytes");
}

#ifdef _WIN32
// The tool's reader of kernel.ini against the profile functions, on the files a rewrite meets.
TEST(KernelSettingsText, ReadsEveryFileAsTheProfileFunctionsDo) {
  const std::string folder = test::ScratchFolder("profile");
  test::RemoveOnExit cleanup{folder};
  const std::string_view texts[] = {
      "[other]\rkeep=1\r[kernel]\rstrategy=0\rversion=3\r",
      "\xEF\xBB\xBF[kernel]\r\nstrategy=2\r\nversion=3\r\n",
      "[a]\rx=1\r\n[kernel]\r\nstrategy=2\rversion=5\n",
      "; note\n[ Kernel ]\n strategy = 1 \nextra=e=2\n\n[b]\ny=2",
  };
  for (std::string_view text : texts) {
    const std::string path = folder + "kernel.ini";
    ASSERT_TRUE(test::WriteFileBytes(path, text));
    KernelSettings mirrored, profile;
    tool::LoadSettingsText(text, mirrored);
    profile.LoadFrom(path);
    EXPECT_EQ(mirrored.values(), profile.values()) << text;
    // Rewritten, the file still reads alike, now with the new values.
    const std::string rewritten = tool::WithKernelValues(text, kInstall123);
    ASSERT_TRUE(test::WriteFileBytes(folder + "new.ini", rewritten));
    KernelSettings planned, written;
    tool::LoadSettingsText(rewritten, planned);
    written.LoadFrom(folder + "new.ini");
    EXPECT_EQ(planned.values(), written.values()) << rewritten;
    EXPECT_EQ(ReadSelectionSettings(written).version, 123) << rewritten;
    std::filesystem::remove(folder + "new.ini");
  }
}
#endif

}  // namespace
}  // namespace zx
