#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel_settings.h"

namespace zx {
namespace {

TEST(ParseSettingInt, ReadsLikeStrtolBase10Saturating) {
  struct Row {
    int n;
    const char* text;
    std::int32_t value;
  };
  const Row rows[] = {
      {1, " 42", 42},
      {2, "\t\n\v\f\r42", 42},
      {3, "42abc", 42},
      {4, "abc", 0},
      {5, "0x10", 0},
      {6, "-7", -7},
      {7, "+5", 5},
      {8, "", 0},
      {9, "-", 0},
      {10, "+-1", 0},
      {11, "- 1", 0},
      {12, "2147483647", 2147483647},
      {13, "2147483648", 2147483647},
      {14, "-2147483648", -2147483647 - 1},
      {15, "-2147483649", -2147483647 - 1},
      {16, "99999999999", 2147483647},
      {17, "-99999999999", -2147483647 - 1},
      {18, "000000000000000000000000012", 12},
      {19, "99999999999999999999999999999999", 2147483647},
      {20, "4294967295", 2147483647},
  };
  for (const Row& r : rows) EXPECT_EQ(ParseSettingInt(r.text), r.value) << "row " << r.n;
}

// A profile list as the profile functions deliver it: each text NUL-ended, then one more NUL.
std::string List(std::initializer_list<const char*> texts) {
  std::string list;
  for (const char* t : texts) list.append(t).push_back('\0');
  list.push_back('\0');
  return list;
}

TEST(AddSectionLines, SplitsAtTheFirstEqualsAndKeepsTheFirstValue) {
  KernelSettings s;
  const std::string kernel = List({"strategy=1", "comment line", "version=", "flag=1=2", "strategy=9",
                                   " origin_version = 33 ", "Flag=7"});
  s.AddSectionLines("kernel", kernel.data(), kernel.size());
  const std::map<std::string, std::string> expected = {
      {"kernelstrategy", "1"},     {"kernelversion", ""},  {"kernelflag", "1=2"},
      {"kernel origin_version ", " 33 "}, {"kernelFlag", "7"},
  };
  EXPECT_EQ(s.values(), expected);
  EXPECT_EQ(s.GetInt("kernel", "strategy"), 1);
  EXPECT_EQ(s.GetInt("kernel", "version"), 0);
  EXPECT_EQ(s.GetInt("kernel", "flag"), 1);
  EXPECT_EQ(s.GetInt("kernel", "origin_version"), 0);  // untrimmed key: not the one asked for
  EXPECT_EQ(s.GetInt("Kernel", "strategy"), 0);        // map keys are case-sensitive
  EXPECT_EQ(s.GetInt("kernel", "missing"), 0);
}

TEST(AddSectionLines, EarlierSectionWinsASharedMapKey) {
  KernelSettings s;
  const std::string kern = List({"elstrategy=5"});
  const std::string kernel = List({"strategy=1"});
  s.AddSectionLines("kern", kern.data(), kern.size());
  s.AddSectionLines("kernel", kernel.data(), kernel.size());
  EXPECT_EQ(s.GetInt("kernel", "strategy"), 5);
  EXPECT_EQ(s.values().size(), 1u);
}

TEST(AddSectionLines, StopsAtTheEmptyLineAndAtCapacity) {
  struct Row {
    int n;
    std::string buffer;
    std::size_t capacity;
    std::size_t entries;
  };
  const Row rows[] = {
      {1, std::string("a=1\0b=2\0\0c=3\0\0", 15), 15, 2},  // nothing after the closing empty line
      {2, std::string("\0a=1\0\0", 6), 6, 0},               // empty list
      {3, std::string("a=1\0b=2\0", 8), 8, 2},              // no closing NUL inside the buffer
      {4, std::string("a=1\0b=22", 8), 8, 1},               // cut last line is not read
      {5, std::string("a=1\0b=2\0\0", 9), 6, 1},            // capacity below the list's length
      {6, std::string("a=1", 3), 3, 0},
      {7, std::string(), 0, 0},
  };
  for (const Row& r : rows) {
    KernelSettings s;
    // An exact-size heap copy lets the sanitizers catch any read past capacity.
    std::unique_ptr<char[]> exact(new char[r.capacity]);
    std::memcpy(exact.get(), r.buffer.data(), r.capacity);
    s.AddSectionLines("s", exact.get(), r.capacity);
    EXPECT_EQ(s.values().size(), r.entries) << "row " << r.n;
  }
}

// What the profile functions keep whole when they write into the file: a NUL stops their line,
// so text after it is lost on a write; a marked file is judged on its decoded characters.
TEST(ProfileFunctionsKeepWhole, RefusesANulCharacterInTheDecodedText) {
  using namespace std::string_literals;
  struct Row {
    int n;
    std::string bytes;
    bool whole;
  };
  const Row rows[] = {
      {1, "[kernel]\r\nstrategy=1\r\n", true},
      {2, "", true},
      {3, "[a]\r\nk=v\0\r\n[kernel]\r\nstrategy=1\r\n"s, false},  // before a section
      {4, "[kernel]\r\nversion=12\0" "3\r\n"s, false},            // in a value
      {5, "\xEF\xBB\xBF[kernel]\r\nstrategy=1\r\n", true},
      {6, "\xEF\xBB\xBF[kernel]\0\r\n"s, false},
      // UTF-16: the zero high bytes of ASCII are no NUL; a zero character is.
      {7, "\xFF\xFE[\0k\0]\0\r\0\n\0"s, true},
      {8, "\xFF\xFE[\0k\0]\0\0\0\r\0\n\0"s, false},
      {9, "\xFE\xFF\0[\0k\0]"s, true},
      {10, "\xFE\xFF\0[\0\0\0k"s, false},
      {11, "\xFF\xFE[\0\0"s, true},  // a last odd byte is no character
  };
  for (const Row& r : rows) EXPECT_EQ(ProfileFunctionsKeepWhole(r.bytes), r.whole) << "row " << r.n;
}

// The buffers a list is read through: from the first size to one that holds any list of a file at
// the size limit, and a list is whole only when it came back shorter than its buffer less two.
TEST(ProfileListBuffers, GrowToHoldAnyListOfAFileAtTheLimit) {
  std::vector<std::size_t> sizes;
  for (std::size_t b = kProfileListBytes; b != 0; b = NextProfileListBytes(b)) sizes.push_back(b);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{2048, 4096, 8192, 16384, 32768, 65536, 65540}));
  // A list of a 65,536-byte file, less its section header, with both terminators.
  EXPECT_TRUE(ProfileListWhole(kSettingsFileMaxBytes - 4 + 1, kProfileListMaxBytes));
  EXPECT_FALSE(ProfileListWhole(2046, 2048));
  EXPECT_TRUE(ProfileListWhole(2045, 2048));
}

}  // namespace
}  // namespace zx
