// Writes over the judged settings, against real files, the real profile functions and real
// renames: a write lands only on the settings that were judged, and no rename can replace the file
// while the write is being decided.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "held_process_win32.h"
#include "host_process.h"
#include "judged_settings.h"
#include "kernel_settings.h"
#include "package_builder.h"
#include "piped_process_win32.h"
#include "settings_file_hold.h"
#include "settings_lock.h"
#include "user_store.h"

namespace zx {
namespace {

// Each write case loads settings from a scratch kernel.ini, then leaves, replaces, deletes or
// creates the file, and calls WriteOverJudgedSettings with the keys that must still match. The
// outcome is checked twice, by the returned JudgedWrite and by what the file holds afterwards.
// Loading has to come before the change, because the loaded object is the record of what was
// judged. The last two tests cover the hold that blocks renames and the size limit on loading.
constexpr char kJudgedIni[] =
    "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\nfailed_starts=2\r\n"
    "[other]\r\nname=value\r\n";

// Members are initialised in the order they are declared, and cleanup and path are both built from
// folder, so folder has to stay first. No file is created here: a test that writes none works with
// a missing kernel.ini.
struct ScratchIni {
  std::string folder = test::ScratchFolder("judged");
  test::RemoveOnExit cleanup{folder};
  std::string path = folder + "kernel.ini";
};

// A missing file must load successfully too, as an empty map; AMissingFileJudgedEmptyIsWritten
// relies on that.
KernelSettings Judged(const std::string& path) {
  KernelSettings s;
  EXPECT_TRUE(s.LoadFrom(path));
  return s;
}


ULONGLONG MsSince(ULONGLONG start) { return GetTickCount64() - start; }

TEST(WriteOverJudgedSettings, WritesWhenTheFileStillHoldsWhatWasJudged) {
  ScratchIni ini;
  ASSERT_TRUE(test::WriteFileBytes(ini.path, kJudgedIni));
  KernelSettings s = Judged(ini.path);
  EXPECT_EQ(WriteOverJudgedSettings(s, kSelectionKeys, {{"strategy", 0}, {"failed_starts", 3}}), JudgedWrite::Written);
  EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "strategy"), "0");
  EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "failed_starts"), "3");
  EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "version"), "123");
  EXPECT_EQ(test::ProfileValue(ini.path, "other", "name"), "value");
  // The object must follow the file, or later reads from it would still give strategy 1 and
  // failed_starts 2.
  EXPECT_EQ(s.GetInt("kernel", "strategy"), 0);
  EXPECT_EQ(s.GetInt("kernel", "failed_starts"), 3);
  // The file is let go: a replacement by rename goes through at once.
  const std::string next = ini.folder + "next.ini";
  ASSERT_TRUE(test::WriteFileBytes(next, "[kernel]\r\nstrategy=1\r\n"));
  EXPECT_TRUE(MoveFileExA(next.c_str(), ini.path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST(WriteOverJudgedSettings, WritesNothingOverOtherSettings) {
  const std::string extraKeys[] = {"strategy", "version", "flag", "origin_version", "failed_starts"};
  // These views point into extraKeys, and the rows hold spans over this array, so both arrays must
  // outlive the loop. Row 4 differs from the judged text only in failed_starts, 0 instead of 2,
  // and so counts as changed only because that key is listed here.
  const std::string_view judgedKeys[] = {extraKeys[0], extraKeys[1], extraKeys[2], extraKeys[3], extraKeys[4]};
  struct Row {
    int n;
    const char* now;  // nullptr: the file is gone
    std::span<const std::string_view> keys;
  };
  const Row rows[] = {
      {1, "[kernel]\r\nstrategy=1\r\nversion=124\r\nflag=0\r\norigin_version=33\r\nfailed_starts=2\r\n", kSelectionKeys},
      {2, "[kernel]\r\nversion=123\r\nflag=0\r\norigin_version=33\r\nfailed_starts=2\r\n", kSelectionKeys},
      // Same number, other text: someone wrote, so nothing is assumed.
      {3, "[kernel]\r\nstrategy=01\r\nversion=123\r\nflag=0\r\norigin_version=33\r\nfailed_starts=2\r\n", kSelectionKeys},
      // A key a caller judged besides the four.
      {4, "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\nfailed_starts=0\r\n", judgedKeys},
      {5, nullptr, kSelectionKeys},
  };
  for (const Row& r : rows) {
    ScratchIni ini;
    ASSERT_TRUE(test::WriteFileBytes(ini.path, kJudgedIni));
    KernelSettings s = Judged(ini.path);
    // Replaced by rename, as updaters write it, after it was judged.
    if (r.now) {
      // The replacement is written in the same folder because MoveFileExA without
      // MOVEFILE_COPY_ALLOWED cannot move a file to another volume.
      const std::string next = ini.folder + "next.ini";
      ASSERT_TRUE(test::WriteFileBytes(next, r.now));
      ASSERT_TRUE(MoveFileExA(next.c_str(), ini.path.c_str(), MOVEFILE_REPLACE_EXISTING)) << "row " << r.n;
    } else {
      ASSERT_TRUE(DeleteFileA(ini.path.c_str()));
    }
    // Taken after the replacement, so the later comparison shows that the newcomer's bytes were
    // left alone.
    const std::string before = r.now ? test::FileText(ini.path) : std::string();
    EXPECT_EQ(WriteOverJudgedSettings(s, r.keys, {{"strategy", 0}}), JudgedWrite::Changed) << "row " << r.n;
    if (r.now) {
      EXPECT_EQ(test::FileText(ini.path), before) << "row " << r.n;
    } else {
      // A profile write creates a missing file, so a write that went ahead by mistake would show
      // up here as a new kernel.ini.
      EXPECT_FALSE(test::FileExists(ini.path)) << "row " << r.n;
    }
  }
}

TEST(WriteOverJudgedSettings, AMissingFileJudgedEmptyIsWritten) {
  ScratchIni ini;
  KernelSettings s = Judged(ini.path);
  EXPECT_EQ(WriteOverJudgedSettings(s, kSelectionKeys, {{"strategy", 0}}), JudgedWrite::Written);
  EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "strategy"), "0");
  // Created meanwhile by an updater: its settings stand.
  ScratchIni raced;
  // Judged while no file exists, so the recorded settings are empty; the strategy and version
  // written next then differ from them.
  KernelSettings r = Judged(raced.path);
  ASSERT_TRUE(test::WriteFileBytes(raced.path, "[kernel]\r\nstrategy=1\r\nversion=124\r\n"));
  EXPECT_EQ(WriteOverJudgedSettings(r, kSelectionKeys, {{"strategy", 0}}), JudgedWrite::Changed);
  EXPECT_EQ(test::ProfileValue(raced.path, "kernel", "strategy"), "1");
}

// One lock taker at a time: while another program keeps the lock, a read gives nothing to judge and
// the write step writes nothing, each after its bounded wait; once the holder lets go, or is ended
// from outside, the lock is free again. The lock file stays, so every holder locks the same file.
TEST(SettingsLock, OneHolderAtATimeUntilItLetsGoOrEnds) {
  ScratchIni ini;
  ASSERT_TRUE(test::WriteFileBytes(ini.path, kJudgedIni));
  KernelSettings judged = Judged(ini.path);
  {
    // settings_lock_holder.exe keeps the file's lock until released or ended.
    test::HeldProcess holder(test::ExeFolder() + "settings_lock_holder.exe", "\"" + ini.path + "\"");
    ASSERT_EQ(holder.FirstLine(), "held");
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(LockSettingsFile(ini.path, 300).state, SettingsLockState::TimedOut);
    EXPECT_GE(MsSince(start), 300u);

    KernelSettings read;
    start = GetTickCount64();
    EXPECT_FALSE(read.LoadLocked(ini.path));
    EXPECT_GE(MsSince(start), kSettingsLockWaitMs);
    EXPECT_FALSE(read.readable());
    EXPECT_TRUE(read.values().empty());

    EXPECT_EQ(WriteOverJudgedSettings(judged, kSelectionKeys, {{"strategy", 0}}), JudgedWrite::Failed);
    EXPECT_EQ(test::FileText(ini.path), kJudgedIni);
    holder.Release();
    KernelSettings after;
    EXPECT_TRUE(after.LoadLocked(ini.path));
    EXPECT_EQ(after.GetInt("kernel", "version"), 123);
  }
  {
    // settings_lock_holder.exe keeps the file's lock until released or ended.
    test::HeldProcess holder(test::ExeFolder() + "settings_lock_holder.exe", "\"" + ini.path + "\"");
    ASSERT_EQ(holder.FirstLine(), "held");
    holder.Kill();
    EXPECT_TRUE(LockSettingsFile(ini.path).held());
  }
  // Two locks in one process exclude each other too, as two threads' would.
  {
    SettingsLock first = LockSettingsFile(ini.path);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(LockSettingsFile(ini.path, 50).state, SettingsLockState::TimedOut);
    first.handle.reset();
    EXPECT_TRUE(LockSettingsFile(ini.path, 0).held());
  }
  EXPECT_TRUE(test::FileExists(ini.path + ".lock"));
  EXPECT_EQ(test::FileText(ini.path + ".lock"), "");
}

TEST(SettingsLock, AMissingFolderHasNothingToLockReadOrWrite) {
  const std::string folder = test::ScratchFolder("nolock");
  test::RemoveOnExit cleanup{folder};
  const std::string path = folder + "absent\\kernel.ini";
  EXPECT_EQ(LockSettingsFile(path).state, SettingsLockState::NoFolder);
  KernelSettings s;
  EXPECT_TRUE(s.LoadLocked(path));
  EXPECT_TRUE(s.values().empty());
  EXPECT_EQ(WriteOverJudgedSettings(s, kJudgedKeys, {{"strategy", 0}}), JudgedWrite::Changed);
  EXPECT_FALSE(test::FolderExists(folder + "absent"));
}

// The writes are decided on the file as it is under the lock: a count written by another start
// since this one read goes on from there, and only the judged keys decide whether to write at all.
TEST(WriteOverJudgedSettings, WritesDecidedOnTheFileAsItIsNow) {
  ScratchIni ini;
  ASSERT_TRUE(test::WriteFileBytes(ini.path, kJudgedIni));
  KernelSettings s = Judged(ini.path);
  ASSERT_TRUE(WritePrivateProfileStringA("kernel", "failed_starts", "5", ini.path.c_str()));
  const auto countOn = [](const KernelSettings& now) {
    return std::vector<SettingWrite>{{"failed_starts", now.GetInt("kernel", "failed_starts") + 1}};
  };
  EXPECT_EQ(WriteOverJudgedSettings(s, kSelectionKeys, countOn), JudgedWrite::Written);
  EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "failed_starts"), "6");
  EXPECT_EQ(s.GetInt("kernel", "failed_starts"), 6);
  EXPECT_EQ(WriteOverJudgedSettings(s, kSelectionKeys, [](const KernelSettings&) { return std::vector<SettingWrite>{}; }),
            JudgedWrite::Written);
  EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "failed_starts"), "6");
}

// A start's second write step (the good start after the count) meets the file as the first left it,
// or as another program changed it since: only a change to a judged key stops the write, and the
// writes go on from the file as it is.
TEST(WriteOverJudgedSettings, ASecondStepSeesWhatChangedSinceTheFirst) {
  struct Row {
    int n;
    const char* key;    // written by another program between the steps, or nullptr
    const char* value;
    JudgedWrite second;
    const char* failedStarts;  // in the file afterwards
  };
  const Row rows[] = {
      {1, nullptr, nullptr, JudgedWrite::Written, "4"},
      {2, "version", "124", JudgedWrite::Changed, "3"},
      {3, "failed_starts", "7", JudgedWrite::Written, "8"},  // not judged here: counted on
      {4, "name", "other", JudgedWrite::Written, "4"},      // another key, same section
  };
  const auto countOn = [](const KernelSettings& now) {
    return std::vector<SettingWrite>{{"failed_starts", now.GetInt("kernel", "failed_starts") + 1}};
  };
  for (const Row& r : rows) {
    ScratchIni ini;
    ASSERT_TRUE(test::WriteFileBytes(ini.path, kJudgedIni));
    KernelSettings s = Judged(ini.path);
    ASSERT_EQ(WriteOverJudgedSettings(s, kSelectionKeys, countOn), JudgedWrite::Written) << "row " << r.n;
    if (r.key) {
      ASSERT_TRUE(WritePrivateProfileStringA("kernel", r.key, r.value, ini.path.c_str())) << "row " << r.n;
    }
    EXPECT_EQ(WriteOverJudgedSettings(s, kSelectionKeys, countOn), r.second) << "row " << r.n;
    EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "failed_starts"), r.failedStarts) << "row " << r.n;
  }
}

TEST(SettingsFileHold, RefusesARenameOverTheFileWhileHeld) {
  ScratchIni ini;
  ASSERT_TRUE(test::WriteFileBytes(ini.path, kJudgedIni));
  const std::string next = ini.folder + "next.ini";
  ASSERT_TRUE(test::WriteFileBytes(next, "[kernel]\r\nstrategy=1\r\nversion=124\r\n"));
  {
    // The hold lasts until the end of this block. The same rename is tried inside and after it, so
    // the hold is the only thing that can explain the refusal.
    const SettingsFileHold hold = HoldSettingsFile(ini.path, false);
    ASSERT_EQ(hold.state, SettingsFileState::Held);
    // A refused rename leaves next.ini in place, and the last line of the test uses it again.
    EXPECT_FALSE(MoveFileExA(next.c_str(), ini.path.c_str(), MOVEFILE_REPLACE_EXISTING));
    // Other readers and the profile functions' writes still get in.
    EXPECT_EQ(test::ProfileValue(ini.path, "kernel", "version"), "123");
    EXPECT_TRUE(WritePrivateProfileStringA("other", "name", "written", ini.path.c_str()));
  }
  EXPECT_EQ(test::ProfileValue(ini.path, "other", "name"), "written");
  EXPECT_TRUE(MoveFileExA(next.c_str(), ini.path.c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST(KernelSettingsLoad, AFileOverTheLimitIsNotRead) {
  ScratchIni ini;
  std::string text = "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n";
  text += "[pad]\r\n";
  // Pads to exactly the limit: the 2 subtracted leaves room for the closing line break. The
  // padding follows the [pad] header, so the kernel section is still read normally.
  const std::string limitText = text + std::string(kSettingsFileMaxBytes - text.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(limitText.size(), kSettingsFileMaxBytes);
  ASSERT_TRUE(test::WriteFileBytes(ini.path, limitText));
  KernelSettings atLimit;
  EXPECT_TRUE(atLimit.LoadFrom(ini.path));
  EXPECT_EQ(atLimit.GetInt("kernel", "version"), 123);

  // One byte more is the smallest size that must be refused.
  ASSERT_TRUE(test::WriteFileBytes(ini.path, limitText + "x"));
  KernelSettings over;
  EXPECT_FALSE(over.LoadFrom(ini.path));
  EXPECT_FALSE(over.readable());
  EXPECT_TRUE(over.values().empty());
  const std::string before = test::FileText(ini.path);
  // The refused file leaves an empty map, just as a missing file does, but here the answer must be
  // Failed and not Written: settings that were never read cannot be written over.
  EXPECT_EQ(WriteOverJudgedSettings(over, kSelectionKeys, {{"strategy", 0}}), JudgedWrite::Failed);
  EXPECT_EQ(test::FileText(ini.path), before);
}

}  // namespace
}  // namespace zx
