// Narrow paths read by character, with the lead-byte ranges of the double-byte code pages: the
// second byte of 表 (932: 0x95 0x5C) and of 許 (950: 0xB3 0x5C) is the byte of a backslash.
#include <gtest/gtest.h>

#include <string>

#include "ansi_text.h"
#include "kernel_locations.h"

namespace zx {
namespace {

constexpr std::size_t npos = std::string_view::npos;

TEST(LeadByteRules, RangesOfTheDoubleByteCodePages) {
  struct Row {
    unsigned char byte;
    bool in932, in950;
  };
  const Row rows[] = {
      {0x5C, false, false}, {0x80, false, false}, {0x81, true, true},  {0x95, true, true},
      {0x9F, true, true},   {0xA0, false, true},  {0xA5, false, true}, {0xB3, false, true},
      {0xDF, false, true},  {0xE0, true, true},   {0xFC, true, true},  {0xFD, false, true},
      {0xFE, false, true},  {0xFF, false, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Cp932LeadByte(r.byte), r.in932) << int(r.byte);
    EXPECT_EQ(Cp950LeadByte(r.byte), r.in950) << int(r.byte);
  }
  EXPECT_EQ(LeadByteRuleOf(932), &Cp932LeadByte);
  for (unsigned cp : {936u, 949u, 950u}) EXPECT_EQ(LeadByteRuleOf(cp), &Cp950LeadByte) << cp;
  for (unsigned cp : {1250u, 1252u, 1258u}) EXPECT_EQ(LeadByteRuleOf(cp), &NoLeadByte) << cp;
  for (unsigned cp : {0u, 437u, 1249u, 1259u, 65001u}) EXPECT_EQ(LeadByteRuleOf(cp), nullptr) << cp;
}

TEST(NarrowPaths, SeparatorsAreFoundByCharacter) {
  struct Row {
    int n;
    LeadByteRule lead;
    std::string text;
    std::size_t first, last;  // FindSeparator from 0, FindLastSeparator
    bool endsWithSeparator;
  };
  const Row rows[] = {
      {1, Cp932LeadByte, "x\x95\x5Cy\\z", 4, 4, false},        // x表y\z
      {2, Cp932LeadByte, "xy\x95\x5C", npos, npos, false},     // xy表
      {3, Cp932LeadByte, "xy\x95\x5C\\", 4, 4, true},          // xy表\ .
      {4, Cp932LeadByte, "\x83\x5C\x8F\x5C/", 4, 4, true},     // ソ十/
      {5, Cp932LeadByte, "a\x95", npos, npos, false},          // a lead byte at the end stands alone
      {6, Cp932LeadByte, "\xA0\x5C", 1, 1, true},              // 0xA0 leads nothing in 932
      {7, Cp950LeadByte, "q\xB3\x5Cz\\", 4, 4, true},          // q許z\ .
      {8, Cp950LeadByte, "\xA5\x5C\xBB\x5C", npos, npos, false},  // 功蓋
      {9, Cp950LeadByte, "\xA0\x5C", npos, npos, false},       // 0xA0 leads in 950
      {10, NoLeadByte, "x\x95\x5Cy", 2, 2, false},             // a single-byte code page: a backslash
      {11, Cp932LeadByte, "a\\b\\", 1, 3, true},
      {12, Cp932LeadByte, std::string("\x95\0\\", 3), 2, 2, true},  // no character takes a zero byte
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FindSeparator(r.text, 0, r.lead), r.first) << "row " << r.n;
    EXPECT_EQ(FindLastSeparator(r.text, r.lead), r.last) << "row " << r.n;
    EXPECT_EQ(EndsWithSeparator(r.text, r.lead), r.endsWithSeparator) << "row " << r.n;
  }
  // A search from the middle starts at a character, and the last one before a limit ignores the rest.
  EXPECT_EQ(FindSeparator("a\\\x95\x5C\\", 2, Cp932LeadByte), 4u);
  EXPECT_EQ(FindLastSeparator("a\\\x95\x5C\\", Cp932LeadByte, 4), 1u);
  EXPECT_EQ(FindCharacter("\x95:\x95\x3A:", ':', 0, Cp932LeadByte), 4u);  // 0x95 0x3A is no character boundary
}

// Characters, not bytes: a cut never splits a double-byte character, and a count past the end keeps all.
TEST(FirstCharacters, CutsAfterWholeCharacters) {
  EXPECT_EQ(FirstCharacters("a\x95\x5C" "b", 2, Cp932LeadByte), "a\x95\x5C");
  EXPECT_EQ(FirstCharacters("a\x95\x5C" "b", 2, NoLeadByte), "a\x95");
  EXPECT_EQ(FirstCharacters("ab", 5, Cp932LeadByte), "ab");
  EXPECT_EQ(FirstCharacters("ab", 0, Cp932LeadByte), "");
  EXPECT_EQ(CharacterCount("a\x95\x5C" "b\x95", Cp932LeadByte), 4u);  // a last lone lead byte counts once
}

// The store below an app-data folder that holds or ends with such a character.
TEST(StoreDirectoryFromAppData, AddsTheSeparatorAfterADoubleByteCharacter) {
  struct Row {
    int n;
    LeadByteRule lead;
    std::string appData, store;
  };
  const std::string tail = "Velmora\\VELTRA\\ZandorKernel\\";
  const Row rows[] = {
      {1, Cp932LeadByte, "C:\\Roaming\\xy\x95\x5C", "C:\\Roaming\\xy\x95\x5C\\" + tail},
      {2, Cp932LeadByte, "C:\\Roaming\\x\x95\x5Cy", "C:\\Roaming\\x\x95\x5Cy\\" + tail},
      {3, Cp932LeadByte, "C:\\Roaming\\xy\x95\x5C\\", "C:\\Roaming\\xy\x95\x5C\\" + tail},
      {4, Cp950LeadByte, "C:\\Roaming\\q\xB3\x5C", "C:\\Roaming\\q\xB3\x5C\\" + tail},
      {5, Cp950LeadByte, "E:\\", "E:\\" + tail},
      {6, NoLeadByte, "C:\\Roaming\\xy\x95\x5C", "C:\\Roaming\\xy\x95\x5C" + tail},  // 1252: a backslash
      {7, Cp932LeadByte, "C:\\Roaming/", "C:\\Roaming/\\" + tail},  // only a backslash ends the folder
  };
  for (const Row& r : rows) {
    EXPECT_EQ(StoreDirectoryFromAppData(r.appData, kProductKey, kKernelFolderName, r.lead), r.store) << "row " << r.n;
  }
  // The 258-character limit counts characters: 151 of them in 302 bytes is a folder like any other.
  std::string longFolder = "C:\\";
  for (int i = 0; i < 149; ++i) longFolder += "\x95\x5C";
  ASSERT_EQ(CharacterCount(longFolder, Cp932LeadByte), 152u);
  EXPECT_EQ(StoreDirectoryFromAppData(longFolder, kProductKey, kKernelFolderName, Cp932LeadByte),
            longFolder + "\\" + tail);
  std::string tooLong = "C:\\";
  for (int i = 0; i < 256; ++i) tooLong += "\x95\x5C";
  EXPECT_EQ(StoreDirectoryFromAppData(tooLong.substr(0, tooLong.size() - 2), kProductKey, kKernelFolderName,
                                      Cp932LeadByte).empty(), false);
  EXPECT_EQ(StoreDirectoryFromAppData(tooLong, kProductKey, kKernelFolderName, Cp932LeadByte), "");
}

}  // namespace
}  // namespace zx
