/*
 * Checks the conversions between an export's arguments and what the kernel takes by calling them
 * directly, with no module loaded and no state shared between tests. An InitInfo is first judged
 * by its size and then turned into JSON text, with its strings escaped on the way. A number or URL
 * becomes a task key, and a name and extension become one cache name. The rest covers matching the
 * cache directory key and moving between 32-bit words and 64-bit numbers.
 */
#include "export_adapters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zx {
namespace {

// Zero-filling first and copying at most one byte less than the field keeps each text terminated:
// a 128-byte field takes 127 characters and drops the rest.
InitInfo MakeInfo(const char* app, const char* os, const char* guid, const char* device) {
  InitInfo info{};
  info.StructSize = sizeof info;
  std::strncpy(info.AppVersion, app, sizeof info.AppVersion - 1);
  std::strncpy(info.OsVersion, os, sizeof info.OsVersion - 1);
  std::strncpy(info.GUID, guid, sizeof info.GUID - 1);
  std::strncpy(info.DeviceID, device, sizeof info.DeviceID - 1);
  return info;
}

TEST(InitJson, OneLetterTextsGiveTheExactText) {
  EXPECT_EQ(InitJson(MakeInfo("a", "b", "c", "d")),
            R"({"AppVersion":"a","OsVersion":"b","GUID":"c","DeviceID":"d","Platform":10204})");
  EXPECT_EQ(InitJson(MakeInfo("", "", "", "")),
            R"({"AppVersion":"","OsVersion":"","GUID":"","DeviceID":"","Platform":10204})");
}

// The size is a minimum, not an exact match: 516 is the 4-byte StructSize plus four 128-byte
// texts, so 515 is refused while 600 and 0xFFFFFFFF pass.
TEST(InitJson, StructSizeDecidesWhetherTextsAreRead) {
  InitInfo info = MakeInfo("a", "b", "c", "d");
  struct Row { std::uint32_t size; bool texts; } rows[] = {
      /* 1 */ {515, false}, /* 2 */ {516, true}, /* 3 */ {0, false}, /* 4 */ {0xFFFFFFFF, true}, /* 5 */ {600, true}};
  for (const Row& row : rows) {
    info.StructSize = row.size;
    EXPECT_EQ(HasInitTexts(&info), row.texts) << row.size;
  }
  EXPECT_FALSE(HasInitTexts(nullptr));
}

// Bytes from 0x80 up are negative where char is signed, so a plain signed comparison with 0x20
// would wrongly escape the 0xe4 of row 5.
TEST(InitJson, EscapesQuoteBackslashAndControlCharacters) {
  struct Row { const char* text; const char* escaped; } rows[] = {
      /* 1 */ {"say \"hi\"", R"(say \"hi\")"},
      /* 2 */ {"C:\\Apps\\", R"(C:\\Apps\\)"},
      /* 3 */ {"a\nb\rc\td\be\ff", R"(a\nb\rc\td\be\ff)"},
      /* 4 */ {"\x01\x1f", R"(\u0001\u001f)"},
      /* 5 */ {"\x7f\xe4/'", "\x7f\xe4/'"},  // DEL, high bytes, slash and apostrophe pass as they are
  };
  for (const Row& row : rows) {
    std::string out;
    AppendJsonEscaped(out, row.text);
    EXPECT_EQ(out, row.escaped) << row.text;
  }
  EXPECT_EQ(InitJson(MakeInfo("1\"", "2\\", "3\n", "4\x02")),
            R"({"AppVersion":"1\"","OsVersion":"2\\","GUID":"3\n","DeviceID":"4\u0002","Platform":10204})");
}

TEST(InitJson, LongTextsAreNeverCut) {
  const std::string app(127, 'A'), os(127, 'O'), guid(127, 'G'), device(127, '"');
  std::string quotes;
  // Each quote gains a backslash, so 127 characters become 254 and the output outgrows the field
  // it was read from.
  for (int i = 0; i < 127; ++i) quotes += "\\\"";
  const std::string expected = "{\"AppVersion\":\"" + app + "\",\"OsVersion\":\"" + os + "\",\"GUID\":\"" + guid +
                               "\",\"DeviceID\":\"" + quotes + "\",\"Platform\":10204}";
  EXPECT_EQ(InitJson(MakeInfo(app.c_str(), os.c_str(), guid.c_str(), device.c_str())), expected);
}

TEST(InitJson, AnUnterminatedFieldEndsAtItsEdge) {
  InitInfo info = MakeInfo("a", "", "c", "d");
  std::memset(info.OsVersion, 'x', sizeof info.OsVersion);  // no NUL: DeviceID follows directly
  EXPECT_EQ(InitJson(info), "{\"AppVersion\":\"a\",\"OsVersion\":\"" + std::string(128, 'x') +
                                "\",\"GUID\":\"c\",\"DeviceID\":\"d\",\"Platform\":10204}");
}

// A nonzero number wins and the text is ignored. Otherwise the key runs from the last slash to the
// first dot after it, so "x/y.z.w" gives "y" and the dots in a host name do not matter. A text
// without a slash gives an empty key.
TEST(TaskKey, NumberOrLastUrlElement) {
  struct Row { std::int64_t number; const char* text; const char* key; } rows[] = {
      /*  1 */ {42, "/ignored/x.mp4", "42"},
      /*  2 */ {-1, nullptr, "-1"},
      /*  3 */ {Int64FromWords(0, 1), "/a/b", "4294967296"},
      /*  4 */ {INT64_MIN, nullptr, "-9223372036854775808"},
      /*  5 */ {INT64_MAX, nullptr, "9223372036854775807"},
      /*  6 */ {0, "/media/clip01.mp4", "clip01"},
      /*  7 */ {0, "x/y.z.w", "y"},
      /*  8 */ {0, "abc.mp4", ""},
      /*  9 */ {0, "media/", ""},
      /* 10 */ {0, "a/b/c", "c"},
      /* 11 */ {0, "a/.hidden", ""},
      /* 12 */ {0, "", ""},
      /* 13 */ {0, nullptr, ""},
      /* 14 */ {0, "http://cdn.example/v/clip01.mp4?t=1", "clip01"},
  };
  for (const Row& row : rows) EXPECT_EQ(TaskKey(row.number, row.text), row.key) << row.number << " " << (row.text ? row.text : "(null)");
}

TEST(CacheName, JoinsUncut) {
  EXPECT_EQ(JoinedCacheName("abc", "mp4"), "abc.mp4");
  EXPECT_EQ(JoinedCacheName("", ""), ".");
  const std::string name(40, 'n'), ext(40, 'e');
  // The joined name has 40 + 1 + 40 = 81 characters.
  EXPECT_EQ(JoinedCacheName(name.c_str(), ext.c_str()), name + "." + ext);
  EXPECT_EQ(JoinedCacheName(nullptr, "mp4"), ".mp4");
}

TEST(CacheDirKey, ExactKeyInAnyCase) {
  struct Row { const char* key; bool replaced; } rows[] = {
      /* 1 */ {"cache_dir", true}, /* 2 */ {"CACHE_DIR", true}, /* 3 */ {"Cache_Dir", true},
      /* 4 */ {"cache_dir2", false}, /* 5 */ {"cache_di", false}, /* 6 */ {"video_dir", false},
      /* 7 */ {"", false}, /* 8 */ {"cache-dir", false}, /* 9 */ {nullptr, false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsCacheDirKey(row.key), row.replaced) << (row.key ? row.key : "(null)");
}

// The kernel's 32-bit word is sign-extended, so 0x80000000 fills the upper half with ones.
// Int64FromWords takes the low word first: (0, 1) is 2 to the power 32.
TEST(Widening, SignOfTheKernelWordAndWordsOfTheNumber) {
  EXPECT_EQ(WidenSigned(0xFFFFFFFEu), -2);
  EXPECT_EQ(std::uint64_t(WidenSigned(0x80000000u)), 0xFFFFFFFF80000000ull);
  EXPECT_EQ(WidenSigned(0x7FFFFFFFu), 0x7FFFFFFF);
  EXPECT_EQ(Int64FromWords(0xFFFFFFFF, 0xFFFFFFFF), -1);
  EXPECT_EQ(Int64FromWords(0, 1), 4294967296);
}

}  // namespace
}  // namespace zx
