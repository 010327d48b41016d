// kernel.ini as real machines meet it, through the real DLL in real hosts: players starting
// together over one file, and files of every shape the profile functions meet (NUL bytes, lists past
// the first buffer, byte-order marks, the size limit), with what the Windows tool says of each.
// Every process that touches the file is a Windows program, so that locks and sharing modes hold.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host_process.h"
#include "package_builder.h"
#include "piped_process_win32.h"
#include "user_store.h"

namespace zx::test {
namespace {

using namespace std::string_literals;

constexpr std::uint32_t kVersion = 123;
constexpr int kHostsPerRound = 6;
constexpr int kRoundsPerCase = 50;
// Rounds stop early past this, so that a slow machine ends the test rather than its time limit.
constexpr ULONGLONG kCaseBudgetMs = 150000;
constexpr int kFewestRounds = 3;

std::string SettingsPath() { return UserKernelStore() + "kernel.ini"; }

// Another program's sections around [kernel], and keys of [kernel] the library never writes.
std::string SettingsText(bool guard) {
  return "[player]\r\nvolume=7\r\nskin=dark\r\n[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"s +
         (guard ? "max_failed_starts=3\r\n" : "") + "note=keep\r\n[updater]\r\nchannel=stable\r\n";
}

// Every setting and section of SettingsText that a start must leave, "" when all are there.
std::string LostSettings(bool guard) {
  struct Key {
    const char* section;
    const char* key;
    const char* value;
  } keys[] = {{"player", "volume", "7"},     {"player", "skin", "dark"},      {"kernel", "version", "123"},
              {"kernel", "flag", "0"},       {"kernel", "origin_version", "33"}, {"kernel", "note", "keep"},
              {"updater", "channel", "stable"}, {"kernel", "max_failed_starts", "3"}};
  std::string lost;
  for (const Key& k : keys) {
    if (!guard && std::string(k.key) == "max_failed_starts") continue;
    if (ProfileValue(SettingsPath(), k.section, k.key) != k.value) lost += std::string(" ") + k.section + "." + k.key;
  }
  const std::string strategy = ProfileValue(SettingsPath(), "kernel", "strategy");
  if (strategy != "0" && strategy != "1") lost += " kernel.strategy";
  return lost;
}

void WritePackage(bool intact) {
  ASSERT_TRUE(WriteUserPackage(kVersion, {{FixturePath("fake_kernel_34.dll"), "zandor.dll"}}));
  if (!intact) {
    const std::string path = UserPackageFolder(kVersion) + "zandor.dll";
    std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    bytes.back() ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(path, bytes));
  }
}

// kHostsPerRound hosts started one right after the other, each waited for within the host limit;
// false when one did not finish.
bool StartHostsTogether(std::string& outputs) {
  std::vector<std::unique_ptr<PipedProcess>> hosts;
  for (int i = 0; i < kHostsPerRound; ++i) {
    hosts.push_back(std::make_unique<PipedProcess>(ExeFolder() + "host.exe", "", nullptr));
  }
  const ULONGLONG deadline = GetTickCount64() + kHostTimeLimitMs;
  bool all = true;
  for (auto& host : hosts) {
    if (!host->started()) {
      all = false;
      continue;
    }
    while (WaitForSingleObject(host->process(), 10) != WAIT_OBJECT_0) {
      host->Drain(outputs);
      if (GetTickCount64() >= deadline) {
        TerminateProcess(host->process(), 1);
        all = false;
        break;
      }
    }
    host->Drain(outputs);
  }
  return all;
}

// Players starting together over a package that fails (each start switches the update off) and
// with the crash guard on (each start counts itself and a good start clears the count): every
// setting and every other program's section survives every round.
TEST(ConcurrentStarts, EverySettingAndSectionSurvivesEveryRound) {
  struct Case {
    const char* what;
    bool intact;
    bool guard;
  } cases[] = {
      {"failing package", false, false},
      {"failing package, crash guard on", false, true},
      {"working package, crash guard on", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearedUserStore cleared;
    WritePackage(c.intact);
    int rounds = 0, lost = 0;
    std::string firstLoss;
    const ULONGLONG start = GetTickCount64();
    while (rounds < kRoundsPerCase && GetTickCount64() - start < kCaseBudgetMs) {
      ASSERT_TRUE(WriteFileBytes(SettingsPath(), SettingsText(c.guard)));
      std::string outputs;
      ASSERT_TRUE(StartHostsTogether(outputs)) << outputs;
      ++rounds;
      const std::string missing = LostSettings(c.guard);
      if (!missing.empty()) {
        ++lost;
        if (firstLoss.empty()) firstLoss = "round " + std::to_string(rounds) + " lost" + missing + ": " + FileText(SettingsPath());
      }
    }
    std::printf("concurrent starts, %s: %d rounds of %d hosts, %d lost a setting or section\n", c.what, rounds,
                kHostsPerRound, lost);
    EXPECT_GE(rounds, kFewestRounds);
    EXPECT_EQ(lost, 0) << firstLoss;
  }
}

// zandorex-tool.exe from beside the test: exit status and the line that follows label ("" if none).
struct ToolSays {
  DWORD code = 1;
  std::string output;
};
ToolSays RunTool(const std::string& arguments) {
  ToolSays r;
  PipedProcess tool(ExeFolder() + "zandorex-tool.exe", arguments, nullptr);
  if (!tool.started()) return r;
  tool.ReadToEnd(r.output, kHostTimeLimitMs);
  GetExitCodeProcess(tool.process(), &r.code);
  return r;
}

std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// A [pad] section that brings text to exactly bytes bytes.
std::string PaddedTo(std::string text, std::size_t bytes) {
  text += "[pad]\r\nfill=";
  text += std::string(bytes - text.size() - 2, 'x');
  return text + "\r\n";
}

// The shapes of kernel.ini a start meets: what the DLL binds and writes into each, and what status,
// explain and install say of it. Each is run twice: with settings that bind the update (nothing to
// write) and with an origin_version that differs (the start writes strategy=0, or nothing where the
// profile functions would not keep the file whole).
TEST(SettingsFileShapes, TheDllAndTheToolReadEveryShapeAlike) {
  const std::string kernel = "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n";
  std::string manyNames;
  for (int i = 0; i < 150; ++i) manyNames += "[program" + std::to_string(i) + "]\r\nk=v\r\n";
  struct Shape {
    const char* what;
    std::string text;
    bool judged;          // the DLL reads it and binds by its settings
    bool toolRewrites;    // install can rewrite it (the tool refuses UTF-16 and NUL bytes)
    const char* windows;  // how Windows may differ from Wine, "" where it may not
  } shapes[] = {
      {"NUL before a section", "[player]\r\nvolume=7\0\r\n"s + kernel, false, false, ""},
      {"NUL in a value", "[player]\r\nvolume=7\r\n[kernel]\r\nstrategy=1\r\nversion=12\0" "3\r\nflag=0\r\norigin_version=33\r\n"s,
       false, false, ""},
      {"[kernel] past 2048 bytes in names", manyNames + kernel, true, true, ""},
      {"[kernel] past 2048 bytes in lines", "[kernel]\r\nnote=" + std::string(2100, 'n') + "\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n",
       true, true, ""},
      {"UTF-16 with BOM", Utf16Le("[player]\r\nvolume=7\r\n" + kernel), true, false, ""},
      {"UTF-8 with BOM", "\xEF\xBB\xBF[player]\r\nvolume=7\r\n" + kernel, true, true,
       "Windows reads the mark as part of the first line, so [player] is no section there"},
      {"65,536 bytes", PaddedTo("[player]\r\nvolume=7\r\n" + kernel, 65536), true, false, ""},
      {"65,537 bytes", PaddedTo("[player]\r\nvolume=7\r\n" + kernel, 65537), false, false, ""},
  };
  const std::string updated = UserPackageFolder(kVersion) + "zandor.dll";
  for (const Shape& s : shapes) {
    for (const bool mismatch : {false, true}) {
      SCOPED_TRACE(std::string(s.what) + (mismatch ? ", origin_version differs" : ""));
      ClearedUserStore cleared;
      WritePackage(true);
      std::string text = s.text;
      // The differing origin: 33 becomes 34 in the file's own encoding, at the same length.
      if (mismatch) {
        const std::string from = s.what == std::string("UTF-16 with BOM") ? "3\0\r"s : "33\r"s;
        const std::string to = s.what == std::string("UTF-16 with BOM") ? "4\0\r"s : "34\r"s;
        const std::size_t at = text.find(from, text.find(s.what == std::string("UTF-16 with BOM") ? "o\0r\0i\0g\0i\0n"s : "origin"));
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
      }
      ASSERT_TRUE(WriteFileBytes(SettingsPath(), text));
      // The settings as the profile functions read them before the start, but strategy.
      const char* const kept[][2] = {{"player", "volume"}, {"kernel", "version"}, {"kernel", "flag"}, {"kernel", "origin_version"}};
      std::vector<std::string> before;
      for (const auto& k : kept) before.push_back(ProfileValue(SettingsPath(), k[0], k[1]));
      const std::string kernelBound = Folded(OutputLine(RunHost(), "kernel: "));
      const std::string after = FileText(SettingsPath());
      const bool boundUpdate = kernelBound == Folded(updated);
      const bool written = after != text;
      bool restKept = true;
      for (std::size_t i = 0; i < std::size(kept); ++i) {
        restKept = restKept && ProfileValue(SettingsPath(), kept[i][0], kept[i][1]) == before[i];
      }
      const ToolSays status = RunTool("status");
      const ToolSays explain = RunTool("explain --host \"" + ExeFolder() + "host.exe\"");
      const ToolSays install = RunTool("install \"" + UserPackageFolder(kVersion).substr(0, UserPackageFolder(kVersion).size() - 1) +
                                       "\" --version 123 --origin 33 --dry-run");
      std::printf("%-34s %-9s | DLL: %-9s kernel.ini %-26s | status %lu | explain %-22s | install --dry-run %lu%s%s\n",
                  s.what, mismatch ? "mismatch" : "match", boundUpdate ? "update" : "installed",
                  !written                                                          ? "unchanged"
                  : ProfileValue(SettingsPath(), "kernel", "strategy") == "0" && restKept ? "strategy=0, rest kept"
                                                                                    : "SETTINGS LOST",
                  status.code, OutputLine(explain.output, "row: ").substr(0, OutputLine(explain.output, "row: ").find(' ')).c_str(),
                  install.code, *s.windows ? "; Windows: " : "", s.windows);
      if (!s.judged) {
        EXPECT_FALSE(boundUpdate);
        EXPECT_EQ(after, text) << "a file not judged is never written";
        EXPECT_EQ(status.code, 1u) << status.output;
        EXPECT_NE(explain.output.find("row: unreadable-settings"), std::string::npos) << explain.output;
        EXPECT_EQ(install.code, 1u) << install.output;
        continue;
      }
      EXPECT_EQ(boundUpdate, !mismatch) << kernelBound;
      EXPECT_EQ(written, mismatch);
      if (mismatch) {
        EXPECT_EQ(ProfileValue(SettingsPath(), "kernel", "strategy"), "0");
        EXPECT_TRUE(restKept) << after;
      }
      EXPECT_EQ(status.code, 0u) << status.output;
      // explain judges the file as it is now: after the start's write, strategy 0.
      EXPECT_NE(explain.output.find(mismatch ? "row: version-mismatch" : "row: updated"), std::string::npos)
          << explain.output;
      if (s.toolRewrites) {
        EXPECT_EQ(install.code, 0u) << install.output;
      }
    }
  }
}

}  // namespace
}  // namespace zx::test
