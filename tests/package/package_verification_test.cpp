#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_facts.h"
#include "package_verification.h"
#include "temp_folder.h"

namespace zx {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<std::uint8_t, 16> kConstant = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                                    0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

TEST(PackageKey, ConstantThenVersionLittleEndian) {
  const ManifestKey key = MakePackageKey(kConstant, 0x11223344);
  const ManifestKey expected = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                0x98, 0xA9, 0xBA, 0xCB, 0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(key, expected);
}

TEST(PackageEntryName, SafeNames) {
  struct Row {
    int row;
    std::string name;
    bool safe;
  };
  const Row rows[] = {
      {1, "zandor.dll", true},
      {2, "sub\\helper.dll", true},
      {3, "sub/helper.dll", true},
      {4, "a..b.dll", true},          // dots inside a name are not a parent step
      {5, "...\\x.dll", false},      // Windows drops the trailing dots: no name is left
      {6, "..x\\y", true},
      {7, "", false},
      {8, "\\windows\\x.dll", false},
      {9, "/etc/x", false},
      {10, "\\\\server\\share\\x.dll", false},
      {11, "C:\\x.dll", false},
      {12, "C:x.dll", false},
      {13, "x.dll:stream", false},
      {14, "..", false},
      {15, "..\\x.dll", false},
      {16, "../x.dll", false},
      {17, "sub\\..\\..\\x.dll", false},
      {18, "sub/..", false},
      {19, "sub\\..", false},
      {20, std::string("x.dll\0.txt", 10), false},
      // Device names, wherever they stand in the path, in any case, with any extension.
      {21, "AUX", false},
      {22, "aux", false},
      {23, "COM1 ", false},
      {24, "AUX.dll", false},
      {25, "sub\\com1.dll", false},
      {26, "COM2 .dll", false},
      {27, "sub\\lpt1", false},
      {28, "nul\\x.dll", false},
      {29, "CON..", false},
      {30, "conout$.txt", false},
      {31, "CONIN$", false},
      {32, "PRN. .", false},
      {33, "COM0", false},
      {34, "Lpt9.dll", false},
      {35, "com\xB9", false},  // superscript one in the ANSI code page
      {36, "LPT\xB2.dll", false},
      {37, "com\xB3", false},
      // Near misses are ordinary names.
      {38, "COM10", true},
      {39, "COM", true},
      {40, "LPTX.dll", true},
      {41, "auxiliary.dll", true},
      {42, "xaux", true},
      {43, " AUX", true},     // a leading space is part of the name
      {44, "CONIN", true},
      {45, "com\xB4", true},  // the acute accent, the byte after the superscripts
      {46, "sub.aux\\x.dll", true},
      {47, "a.con", true},    // a device name only before the first dot
  };
  // Western European names: single bytes, with the superscripts at 0xB9, 0xB2 and 0xB3.
  const AnsiCodePage cp1252{1252, NoLeadByte};
  for (const Row& r : rows) EXPECT_EQ(IsSafeEntryName(r.name, cp1252), r.safe) << "row " << r.row;
}

// The same checks read by character: in the double-byte code pages the second byte of 表 (932,
// 0x95 0x5C) and of 許 (950, 0xB3 0x5C) is the byte of a backslash, and a superscript digit is
// whatever bytes the code page gives it.
TEST(PackageEntryName, ReadByCharacterOfTheCodePage) {
  const AnsiCodePage cp932{932, Cp932LeadByte}, cp950{950, Cp950LeadByte}, cp949{949, Cp950LeadByte};
  const AnsiCodePage cp1252{1252, NoLeadByte};
  struct Row {
    int row;
    const AnsiCodePage* codePage;
    std::string name;
    bool safe;
  };
  const Row rows[] = {
      {1, &cp932, "sub\\x\x95\x5C\\helper.dll", true},  // sub\x表\helper.dll
      {2, &cp932, "ab\x95\x5C" "CON.dll", true},           // ab表CON.dll: one element, no device
      {3, &cp1252, "ab\x95\x5C" "CON.dll", false},         // the same bytes in 1252: ab \ CON.dll
      {4, &cp932, "\x95\x5C..x\\x.dll", true},             // 表..x is a name, not a parent step
      {5, &cp1252, "\x95\x5C..\\x.dll", false},
      {6, &cp932, "\x95\x5C\\CON", false},                 // a device after a real separator still is one
      {7, &cp950, "sub\xB3\x5C\\helper.dll", true},      // sub許\helper.dll
      {8, &cp950, "\xA5\x5C" "AUX", true},                 // 功AUX
      {9, &cp950, "x\xBB\x5C\\aux.dll", false},          // 蓋 then a real separator, then AUX
      {10, &cp932, "com\xB9", true},                        // halfwidth katakana, no superscript
      {11, &cp949, "com\xA9\xF6", false},                  // superscript one in 949
      {12, &cp949, "LPT\xA9\xF8.dll", false},              // superscript three in 949
      {13, &cp932, "\x95\x5C", true},                       // a name that is one character
      {14, &cp932, "x\x95", true},                           // a lead byte at the end stands alone
      {15, &cp932, "\x95\x5C:x", false},                    // ':' after a character is still a stream
  };
  for (const Row& r : rows) EXPECT_EQ(IsSafeEntryName(r.name, *r.codePage), r.safe) << "row " << r.row;
}

// Names a build server's file system holds and no Windows client can open: every client would
// refuse the package. Judged by character, so a trail byte 0x7C (932) is no '|'.
TEST(PackageEntryName, NamesNoWindowsClientCanOpen) {
  const AnsiCodePage cp932{932, Cp932LeadByte}, cp1252{1252, NoLeadByte};
  struct Row {
    const AnsiCodePage* codePage;
    std::string name;
    bool safe;
  };
  const Row rows[] = {
      {&cp1252, "what?.dll", false}, {&cp1252, "q\"uote.dll", false}, {&cp1252, "a<b.dll", false},
      {&cp1252, "a>b.dll", false},   {&cp1252, "a|b.dll", false},      {&cp1252, "star*.dll", false},
      {&cp1252, "tab\t.dll", false}, {&cp1252, "\x01.dll", false},     {&cp1252, "sub\\\x1F\\x.dll", false},
      {&cp1252, "x.dll.", false},    {&cp1252, "x.dll ", false},       {&cp1252, "sub.\\x.dll", false},
      {&cp1252, "sub /x.dll", false}, {&cp1252, ".\\x.dll", false},
      {&cp1252, ".hidden.dll", true}, {&cp1252, "a b.dll", true},      {&cp1252, "sub\\x.y.dll", true},
      {&cp932, "\x83\x7C.dll", true},  // ポ.dll
      {&cp1252, "\x83\x7C.dll", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(IsSafeEntryName(r.name, *r.codePage), r.safe) << r.name;
    EXPECT_EQ(EntryNameProblem(r.name, *r.codePage) == nullptr, r.safe) << r.name;
  }
}

// Two names that Windows opens as one file: the second is refused, naming the first.
TEST(PackageEntryName, NamesThatDifferOnlyInCaseAreOneFile) {
  const AnsiCodePage cp1252{1252, NoLeadByte};
  struct Row {
    std::vector<std::string> names;
    std::size_t refused, twin;
  };
  const Row rows[] = {
      {{"zandor.dll", "sub\\b.dll", "ZANDOR.DLL"}, 2, 0},
      {{"zandor.dll", "sub/x.dll", "SUB\\X.DLL"}, 2, 1},
      {{"\xE9.dll", "\xC9.dll"}, 1, 0},  // é and É
      {{"zandor.dll", "zandor.dll.bak", "sub\\zandor.dll"}, 3, 0},
      {{"zandor.dll", "what?.dll"}, 1, 0},
  };
  for (const Row& r : rows) {
    std::size_t twin = 0;
    EXPECT_EQ(FirstRefusedEntryName(r.names, cp1252, &twin), r.refused) << r.names.back();
    if (r.refused < r.names.size() && IsSafeEntryName(r.names[r.refused], cp1252)) {
      EXPECT_EQ(twin, r.twin);
    }
  }
}

TEST(PackageEntryName, TheKernelInAnyCaseAtTheTopLevel) {
  for (const char* name : {"zandor.dll", "ZANDOR.DLL", "Zandor.Dll"}) EXPECT_TRUE(IsKernelEntryName(name)) << name;
  for (const char* name : {"sub\\zandor.dll", "zandor.dll.bak", "zandor", "xzandor.dll", "zandor.dl", ""}) {
    EXPECT_FALSE(IsKernelEntryName(name)) << name;
  }
}

// A package folder with a manifest sealed under the package key of keyVersion.
class PackageFolder : public ::testing::Test {
 protected:
  void WriteManifest(const PackageManifest& manifest, std::uint32_t keyVersion) {
    WritePayload(WriteManifestPayload(manifest), keyVersion);
  }
  void WritePayload(const Bytes& payload, std::uint32_t keyVersion) {
    const Bytes sealed = EncryptManifest(payload, MakePackageKey(kConstant, keyVersion), PadCountFor(payload.size()), 11);
    temp.Write(kManifestFileName, sealed);
  }
  PackageVerdict Verify(std::uint32_t version, bool reject = false) {
    return VerifyPackageFolder(temp.folder(), version, reject, kConstant);
  }
  static PackageManifest Manifest(std::uint32_t version, std::vector<std::string> names = {}) {
    PackageManifest m;
    m.packageVersion = version;
    for (std::string& name : names) {
      ManifestEntry e;
      e.name = std::move(name);
      m.entries.push_back(e);
    }
    return m;
  }
  test::TempFolder temp;
};

TEST_F(PackageFolder, ManifestChecks) {
  // No manifest at all.
  PackageVerdict v = Verify(123);
  EXPECT_EQ(v.check, PackageCheck::Manifest);
  EXPECT_EQ(v.manifestFailure.step, ManifestStep::Size);

  // The manifest of version 124 in the folder of 123 is read under the wrong key.
  WriteManifest(Manifest(124), 124);
  v = Verify(123);
  EXPECT_EQ(v.check, PackageCheck::Manifest);
  EXPECT_EQ(v.manifestFailure.step, ManifestStep::Decrypt);

  // Sealed for 123 but naming 124.
  WriteManifest(Manifest(124), 123);
  EXPECT_EQ(Verify(123).check, PackageCheck::PackageVersion);

  // No files listed: nothing vouches for the kernel that would be loaded.
  WriteManifest(Manifest(4294967295u), 4294967295u);
  EXPECT_EQ(Verify(4294967295u).check, PackageCheck::KernelNotListed);
}

TEST_F(PackageFolder, RejectComesBeforeAnyFile) {
  WriteManifest(Manifest(7, {"missing.dll", "..\\bad.dll"}), 7);
  const PackageVerdict v = Verify(7, true);
  EXPECT_EQ(v.check, PackageCheck::Rejected);
  EXPECT_EQ(v.manifest.entries.size(), 2u);
}

TEST_F(PackageFolder, OtherFormatListsNoKernel) {
  const Bytes payload = {1, 0xAA, 0xBB};
  WritePayload(payload, 0);
  EXPECT_EQ(Verify(0).check, PackageCheck::KernelNotListed);
  WritePayload(payload, 5);
  EXPECT_EQ(Verify(5).check, PackageCheck::PackageVersion);
}

// Every name is checked, and the kernel's listing, before any file is examined; then the files
// entry by entry.
TEST_F(PackageFolder, NamesAndTheKernelComeBeforeTheFiles) {
  struct Row {
    int row;
    std::vector<std::string> names;
    PackageCheck check;
    std::size_t entry;
  };
  const Row rows[] = {
      {1, {"..\\outside.dll", "zandor.dll"}, PackageCheck::EntryName, 0},
      {2, {"zandor.dll", "missing.dll", "..\\outside.dll"}, PackageCheck::EntryName, 2},
      {3, {"zandor.dll", "AUX"}, PackageCheck::EntryName, 1},
      {4, {"C:\\windows\\x.dll"}, PackageCheck::EntryName, 0},
      {5, {"missing.dll", "data.bin"}, PackageCheck::KernelNotListed, 0},
      {6, {"sub\\zandor.dll"}, PackageCheck::KernelNotListed, 0},
      {7, {"missing.dll", "ZANDOR.DLL"}, PackageCheck::FileVersion, 0},
      {8, {"zandor.dll", "data.bin"}, PackageCheck::FileVersion, 0},  // the kernel is missing here
      {9, {"data.bin", "zandor.dll"}, PackageCheck::FileVersion, 0},  // exists, but carries no version resource
  };
  temp.Write("data.bin", "not a program");
  for (const Row& r : rows) {
    WriteManifest(Manifest(9, r.names), 9);
    const PackageVerdict v = Verify(9);
    EXPECT_EQ(v.check, r.check) << "row " << r.row;
    EXPECT_EQ(v.entry, r.entry) << "row " << r.row;
  }
}

// Pinning holds each file from its first check on; a failure lets go of everything held.
TEST_F(PackageFolder, PinsAreReleasedOnFailure) {
  temp.Write("zandor.dll", "not a program");
  WriteManifest(Manifest(9, {"zandor.dll"}), 9);
  FilePins pins;
  EXPECT_EQ(VerifyPackageFolder(temp.folder(), 9, false, kConstant, &pins).check, PackageCheck::FileVersion);
  EXPECT_EQ(pins.size(), 0u);
  // A file that cannot be opened to be held fails before its checks.
  WriteManifest(Manifest(9, {"missing.dll", "zandor.dll"}), 9);
  const PackageVerdict v = VerifyPackageFolder(temp.folder(), 9, false, kConstant, &pins);
  EXPECT_EQ(v.check, PackageCheck::Open);
  EXPECT_EQ(v.entry, 0u);
  EXPECT_EQ(pins.size(), 0u);
}

}  // namespace
}  // namespace zx
