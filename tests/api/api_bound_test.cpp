// zandorEx.dll bound to the test kernel beside the host: forwarding, argument adaptations, the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api_host.h"
#include "export_table.h"
#include "kernel_entries.h"
#include "user_store.h"

namespace zx::test {
namespace {

// What the test kernel returns from an entry with no result set: a base plus the entry's slot, so
// each slot has its own number and a call forwarded to the wrong entry shows in the result.
std::int32_t DefaultResult(std::string_view entry) {
  return fake::kDefaultResultBase + std::int32_t(SlotIndex(entry));
}

// One loaded DLL and kernel serve the whole suite; the tests read back what the kernel recorded of
// the calls that reached it.
class Bound : public ::testing::Test {
 protected:
  // The store is emptied before the DLL loads, so that no leftover settings can choose another
  // kernel. The variant text then confirms which kernel was bound.
  static void SetUpTestSuite() {
    ClearUserStore();
    ASSERT_TRUE(host.Load());
    ASSERT_NE(host.kernel(), nullptr);
    ASSERT_STREQ(host.Fake<fake::VariantFn>("FakeKernel_Variant")(), "1.2.33.229");
  }
  static void TearDownTestSuite() { host.Unload(); }
  // Results set and calls counted in one test would otherwise reach the next, as the kernel stays
  // loaded between them.
  void SetUp() override { host.ResetKernel(); }
  static ApiHost host;
};
ApiHost Bound::host;

TEST_F(Bound, EveryExportReachesItsEntryWithItsWords) {
  for (std::size_t i = 0; i < kExports.size(); ++i) {
    const ExportRow& row = kExports[i];
    host.ResetKernel();
    std::uint32_t args[7] = {};
    // Every word gets its own value, so a swapped or dropped one is noticed: the first row passes
    // 0x101, 0x102 and so on, the third 0x301, 0x302. Rows that are not plain keep zeros, and
    // their words are not compared below.
    if (row.plain)
      for (int w = 0; w < row.words; ++w) args[w] = std::uint32_t(0x100 * (i + 1) + w + 1);
    const WordCall call = CallWords(host.Export(std::string(row.name).c_str()), args, std::uint32_t(row.words));
    const fake::Call seen = host.LastCall();
    const KernelEntry& entry = kKernelEntries[SlotIndex(row.entry)];
    SCOPED_TRACE("row " + std::to_string(i + 1) + " " + std::string(row.name));
    // A stdcall function takes its own arguments off the stack, four bytes a word: an export of 5
    // words must remove 20, or the caller's stack pointer ends up displaced.
    EXPECT_EQ(call.removed, 4u * row.words);
    // A null name counts the calls to all entries together, so this also rules out a second call
    // to some other entry.
    EXPECT_EQ(host.Count(nullptr), 1);
    EXPECT_STREQ(seen.name, entry.name);
    // Taken from the kernel's table, not from the row: an adapted export can pass on another
    // number of words than it receives, as NewTaskByUrl does with 5 in and 6 out.
    EXPECT_EQ(seen.words, entry.words);
    if (row.plain) {
      for (int w = 0; w < row.words; ++w) {
        EXPECT_EQ(seen.args[w], args[w]) << "word " << w;
      }
    }
    if (row.result != ExportResult::None) {
      EXPECT_EQ(std::int32_t(call.eax), DefaultResult(row.entry));
    }
    // A 64-bit result returns in edx:eax. Widening a non-negative 32-bit result leaves the upper
    // half zero.
    if (row.result == ExportResult::Wide) {
      EXPECT_EQ(call.edx, 0u);
    }
  }
}

// The structure starts zeroed and at most 127 characters are copied into a field, so a text of
// full length still ends in a zero.
InitInfo Info(const char* app, const char* os, const char* guid, const char* device, std::uint32_t size = 516) {
  InitInfo info{};
  info.StructSize = size;
  std::strncpy(info.AppVersion, app, 127);
  std::strncpy(info.OsVersion, os, 127);
  std::strncpy(info.GUID, guid, 127);
  std::strncpy(info.DeviceID, device, 127);
  return info;
}

TEST_F(Bound, InitPassesTheJsonTextOrNull) {
  const auto init = ZX_EXPORT(host, ZDP2P_Init);
  host.SetResult("ZDP2P_Init", 77);
  InitInfo info = Info("a", "b", "c", "d");
  EXPECT_EQ(init(&info), 77);
  fake::Call seen = host.LastCall();
  EXPECT_STREQ(seen.name, "ZDP2P_Init");
  EXPECT_STREQ(seen.text, R"({"AppVersion":"a","OsVersion":"b","GUID":"c","DeviceID":"d","Platform":10204})");

  // One byte less than the accepted 516: the structure is not read into a text, yet the kernel is
  // still called, with null, and its result still comes back.
  info.StructSize = 515;
  EXPECT_EQ(init(&info), 77);
  seen = host.LastCall();
  EXPECT_STREQ(seen.name, "ZDP2P_Init");
  EXPECT_EQ(seen.args[0], 0u);

  EXPECT_EQ(init(nullptr), 77);
  EXPECT_EQ(host.LastCall().args[0], 0u);
  EXPECT_EQ(host.Count("ZDP2P_Init"), 3);
}

TEST_F(Bound, InitEscapesAndNeverCutsTheTexts) {
  const std::string longText(127, 'L');
  InitInfo info = Info(longText.c_str(), "os \"x\"", "C:\\g", "line\nend");
  ZX_EXPORT(host, ZDP2P_Init)(&info);
  // Within the raw part a backslash stands for itself, so the quote and the line break are each
  // expected as two characters, a backslash and a second one.
  const std::string expected = "{\"AppVersion\":\"" + longText +
                               R"(","OsVersion":"os \"x\"","GUID":"C:\\g","DeviceID":"line\nend","Platform":10204})";
  const fake::Call seen = host.LastCall();
  EXPECT_EQ(seen.textLength, expected.size());
  EXPECT_EQ(std::string(seen.text), expected);

  const std::string a(127, 'a'), b(127, 'b'), c(127, 'c'), d(127, 'd');
  info = Info(a.c_str(), b.c_str(), c.c_str(), d.c_str());
  ZX_EXPORT(host, ZDP2P_Init)(&info);
  // Four texts of 127 make 508 characters, and the names, punctuation and platform number around
  // them 73.
  EXPECT_EQ(host.LastCall().textLength, 581u);  // the whole text, not 511 characters of it
}

TEST_F(Bound, InitExPassesItsArgumentUnchanged) {
  static const char text[] = "{\"raw\":1}";
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_InitEx)(text), DefaultResult("ZDP2P_Init"));
  fake::Call seen = host.LastCall();
  EXPECT_STREQ(seen.name, "ZDP2P_Init");
  // Compares the address, not the characters: a copy with the same text would fail.
  EXPECT_EQ(seen.args[0], std::uint32_t(reinterpret_cast<std::uintptr_t>(text)));
  ZX_EXPORT(host, ZDP2P_InitEx)(nullptr);
  seen = host.LastCall();
  EXPECT_STREQ(seen.name, "ZDP2P_Init");
  EXPECT_EQ(seen.args[0], 0u);
}

// The key must match as a whole but in any case: cache_dir2 and Cache, one longer and one shorter,
// stay as they are.
TEST_F(Bound, SetUserDataRenamesOnlyCacheDir) {
  struct Row { const char* key; const char* passed; } rows[] = {
      /* 1 */ {"cache_dir", "video_dir"}, /* 2 */ {"CACHE_DIR", "video_dir"}, /* 3 */ {"Cache_Dir", "video_dir"},
      /* 4 */ {"cache_dir2", nullptr},    /* 5 */ {"video_dir", nullptr},     /* 6 */ {"Cache", nullptr},
  };
  for (const Row& row : rows) {
    ZX_EXPORT(host, ZDP2P_SetUserData)(row.key, 0x5151);
    const fake::Call seen = host.LastCall();
    EXPECT_STREQ(seen.text, row.passed != nullptr ? row.passed : row.key) << row.key;
    // A key that is not renamed has to arrive as the caller's own pointer, not as a copy.
    if (row.passed == nullptr) {
      EXPECT_EQ(seen.args[0], std::uint32_t(reinterpret_cast<std::uintptr_t>(row.key)));
    }
    EXPECT_EQ(seen.args[1], 0x5151u);
  }
  ZX_EXPORT(host, ZDP2P_SetUserData)(nullptr, 9);
  const fake::Call seen = host.LastCall();
  EXPECT_STREQ(seen.name, "ZDP2P_SetUserData");
  EXPECT_EQ(seen.args[0], 0u);
  EXPECT_EQ(seen.hasText, 0);
}

// A number other than 0 becomes the key in signed decimal. With 0 the key is the part of the text
// after its last slash, up to the first dot there: x/y.z.w gives y. A text without a slash gives
// an empty key. Row 3 needs all 64 bits, since its low 32 are 0 and would send it to the text.
TEST_F(Bound, NewTaskPassesTheDerivedKey) {
  struct Row { std::int64_t number; const char* text; const char* key; } rows[] = {
      /* 1 */ {42, "/a/b.mp4", "42"},
      /* 2 */ {-1, "/a/b.mp4", "-1"},
      /* 3 */ {std::int64_t(1) << 32, "/a/b.mp4", "4294967296"},
      /* 4 */ {0, "/media/clip01.mp4", "clip01"},
      /* 5 */ {0, "x/y.z.w", "y"},
      /* 6 */ {0, "abc.mp4", ""},
      /* 7 */ {0, "media/", ""},
      /* 8 */ {0, "a/b/c", "c"},
      /* 9 */ {0, nullptr, ""},
  };
  host.SetResult("ZDP2P_NewTask", 7);
  for (const Row& row : rows) {
    EXPECT_EQ(ZX_EXPORT(host, ZDP2P_NewTask)(row.number, 2, row.text, 4, 5, 6), 7);
    const fake::Call seen = host.LastCall();
    SCOPED_TRACE(row.key);
    EXPECT_STREQ(seen.name, "ZDP2P_NewTask");
    EXPECT_EQ(seen.hasText, 1);  // an empty key is an empty text, never null
    EXPECT_STREQ(seen.text, row.key);
    // The key takes word 0 in place of the number's two words, so the other five arguments are
    // expected in words 1 to 5.
    const std::uint32_t rest[] = {2, std::uint32_t(reinterpret_cast<std::uintptr_t>(row.text)), 4, 5, 6};
    for (int w = 0; w < 5; ++w) EXPECT_EQ(seen.args[w + 1], rest[w]) << "word " << w + 1;
  }
}

// The kernel entry takes one word more than the export: -1 goes in front and the caller's five
// follow. Only the second of them is ever changed, and only when it is 7.
TEST_F(Bound, NewTaskByUrlInsertsMinusOneAndMapsKindSeven) {
  struct Row { intptr_t kind, passed; } rows[] = {/* 1 */ {7, 100}, /* 2 */ {100, 100}, /* 3 */ {8, 8}, /* 4 */ {0, 0}};
  for (const Row& row : rows) {
    ZX_EXPORT(host, ZDP2P_NewTaskByUrl)(11, row.kind, 33, 44, 55);
    const fake::Call seen = host.LastCall();
    const std::uint32_t expected[] = {0xFFFFFFFF, 11, std::uint32_t(row.passed), 33, 44, 55};
    for (int w = 0; w < 6; ++w) EXPECT_EQ(seen.args[w], expected[w]) << "kind " << row.kind << " word " << w;
  }
}

TEST_F(Bound, GetTaskLocalUrlChecksItsBufferArguments) {
  const auto getUrl = ZX_EXPORT(host, ZDP2P_GetTaskLocalUrl);
  EXPECT_EQ(getUrl(1, 0, 3, 4), -1);
  EXPECT_EQ(getUrl(1, 2, 0, 4), -1);
  // Both refusals came from the export itself. The kernel is reached only once the second and
  // third arguments are both nonzero.
  EXPECT_EQ(host.Count(nullptr), 0);
  host.SetResult("ZDP2P_GetTaskLocalUrl", 0);
  EXPECT_EQ(getUrl(1, 2, 3, 4), 0);
  EXPECT_EQ(host.Count("ZDP2P_GetTaskLocalUrl"), 1);
}

TEST_F(Bound, RemoveOfflineCacheDeletesTheJoinedName) {
  ZX_EXPORT(host, ZDP2P_RemoveOfflineCache)("abc", "mp4", 0x99);
  fake::Call seen = host.LastCall();
  EXPECT_STREQ(seen.name, "ZDP2P_DeleteOfflineCache");
  EXPECT_STREQ(seen.text, "abc.mp4");
  EXPECT_EQ(seen.args[1], 0x99u);

  // Both parts are long, to show that the joined name is not held to a short fixed length: 40 + 1
  // + 40 characters.
  const std::string name(40, 'n'), ext(40, 'e');
  ZX_EXPORT(host, ZDP2P_RemoveOfflineCache)(name.c_str(), ext.c_str(), 0);
  seen = host.LastCall();
  EXPECT_EQ(std::string(seen.text), name + "." + ext);  // 81 characters, uncut
}

// The kernel's 32-bit result is widened as a signed number although the caller reads it unsigned:
// -2 fills the upper half with ones, while 0x7FFFFFFF keeps it zero.
TEST_F(Bound, GetPeerServerUinWidensTheSign) {
  struct Row { std::int32_t kernel; std::uint64_t result; } rows[] = {
      /* 1 */ {-2, 0xFFFFFFFFFFFFFFFEull}, /* 2 */ {std::int32_t(0x80000000u), 0xFFFFFFFF80000000ull},
      /* 3 */ {5, 5}, /* 4 */ {0x7FFFFFFF, 0x7FFFFFFF}};
  for (const Row& row : rows) {
    host.SetResult("GetPeerServerUin", row.kernel);
    EXPECT_EQ(std::uint64_t(ZX_EXPORT(host, GetPeerServerUin)()), row.result) << row.kernel;
  }
}

TEST_F(Bound, ResultsPassUnexamined) {
  // The kernel may return a neutral value itself; it still passes unexamined.
  host.SetResult("ZDP2P_IsInit", -11111);
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_IsInit)(), -11111);
  EXPECT_EQ(host.Count("ZDP2P_IsInit"), 1);
  host.SetResult("SendUdpData", INT32_MIN);
  EXPECT_EQ(ZX_EXPORT(host, SendUdpData)(1, 2, 3, 4, 5), INT32_MIN);
}

TEST_F(Bound, ExportsNeverRunInsideTheKernelAtOnce) {
  constexpr int kThreads = 8;
  const auto deadline = GetTickCount() + 2000;
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int mine = 0;
      while (GetTickCount() < deadline) {
        // Each case makes exactly one kernel call, which lets the total be compared with the
        // kernel's own count at the end. The mix covers plain and adapted exports, so both kinds
        // have to take the same lock.
        switch (mine++ % 4) {
          case 0: ZX_EXPORT(host, ZDP2P_GetVersionNum)(); break;
          case 1: ZX_EXPORT(host, ZDP2P_NewTask)(t + 1, 0, nullptr, 0, 0, 0); break;
          case 2: ZX_EXPORT(host, ZDP2P_SetConfig)(t, mine); break;
          case 3: ZX_EXPORT(host, ZDP2P_RemoveOfflineCache)("a", "b", t); break;
        }
      }
      // Added once per thread, after its loop, so that the threads share nothing of the test's own
      // while they call.
      calls += mine;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_GT(calls.load(), kThreads);
  EXPECT_EQ(host.Fake<fake::MaxThreadsInsideFn>("FakeKernel_MaxThreadsInside")(), 1);
  EXPECT_EQ(host.Count(nullptr), calls.load());
}

TEST_F(Bound, TheKernelCountsThreadsWhenNothingSerialisesThem) {
  // Calls straight into the kernel, past the lock: shows that the count above could have seen more.
  const auto entry = host.Fake<std::int32_t(WINAPI*)()>("ZDP2P_GetVersionNum");
  const auto deadline = GetTickCount() + 1000;
  std::vector<std::thread> threads;
  // The loop ends as soon as two threads have been seen inside together, so the full second is
  // spent only when they never meet.
  for (int t = 0; t < 8; ++t) threads.emplace_back([&] {
    while (GetTickCount() < deadline && host.Fake<fake::MaxThreadsInsideFn>("FakeKernel_MaxThreadsInside")() < 2) entry();
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_GE(host.Fake<fake::MaxThreadsInsideFn>("FakeKernel_MaxThreadsInside")(), 2);
}

// Handed to the kernel as the callback's context; it lives on the test's stack and must outlast
// the call that triggers the callback.
struct Reentry {
  const ApiHost* host;
  std::int32_t result = 0;
};

// Runs on the thread that is still inside a kernel call, and goes through the DLL's export rather
// than straight to the kernel, so it meets the lock its own thread already holds.
void WINAPI CallBackIntoTheApi(void* context) {
  auto* reentry = static_cast<Reentry*>(context);
  reentry->result = ZX_EXPORT(*reentry->host, ZDP2P_GetVersionNum)();
}

// StartTask sets off the callback, which calls a second export before the first returns. A lock
// that its owner could not take again would hang here. The count of 2 is the outer call and the
// nested one.
TEST_F(Bound, AKernelCallbackMayCallExportsOnTheSameThread) {
  Reentry reentry{&host};
  host.Fake<fake::ArmCallbackFn>("FakeKernel_ArmCallback")(CallBackIntoTheApi, &reentry);
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_StartTask)(1), DefaultResult("ZDP2P_StartTask"));
  EXPECT_EQ(reentry.result, DefaultResult("ZDP2P_GetVersionNum"));
  EXPECT_EQ(host.Count(nullptr), 2);
}

TEST_F(Bound, UnloadingReleasesTheKernelAndReloadingBindsAgain) {
  host.Unload();
  // No module of that name is left in the process, so unloading the DLL gave up the kernel as
  // well.
  EXPECT_EQ(GetModuleHandleA("zandor.dll"), nullptr);
  // Loaded again for the suite's sake too: tests that run after this one use the same host.
  ASSERT_TRUE(host.Load());
  ASSERT_NE(host.kernel(), nullptr);
  host.ResetKernel();
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_GetVersionNum)(), DefaultResult("ZDP2P_GetVersionNum"));
}

}  // namespace
}  // namespace zx::test
