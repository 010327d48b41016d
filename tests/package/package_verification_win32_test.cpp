// Verification of real packages in the current user's kernel store.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "file_facts.h"
#include "file_pins.h"
#include "manifest_key.h"
#include "package_builder.h"
#include "package_verification.h"
#include "user_store.h"

namespace zx {
namespace {

using test::AddFile;
using test::AddFixture;
using test::UserKernelStore;
using test::UserPackageFolder;

class KernelStorePackages : public testing::Test {
 protected:
  void SetUp() override {
    store_ = UserKernelStore();
    ASSERT_FALSE(store_.empty());
    vendor_ = store_.substr(0, store_.find("Velmora\\") + 8);
    createdVendor_ = GetFileAttributesA(vendor_.c_str()) == INVALID_FILE_ATTRIBUTES;
    ASSERT_TRUE(test::MakeDirectories(store_));
  }

  void TearDown() override {
    for (const std::string& path : created_) test::RemoveTree(path);
    if (createdVendor_) test::RemoveTree(vendor_);
  }

  // An empty package folder of version in the store, removed after the test.
  std::string Folder(std::uint32_t version) {
    const std::string folder = UserPackageFolder(version);
    test::RemoveTree(folder);
    created_.push_back(folder);
    EXPECT_TRUE(test::MakeDirectories(folder));
    return folder;
  }

  // A package that passes: the kernel and a helper in a subfolder.
  std::vector<ManifestEntry> GoodFiles(const std::string& folder) {
    return {AddFixture(folder, "versioned_33.dll", "zandor.dll"),
            AddFixture(folder, "versioned_34.dll", "sub\\helper.dll")};
  }

  PackageVerdict Verify(std::uint32_t version, bool reject = false) {
    return VerifyPackageFolder(UserPackageFolder(version), version, reject, kBuildManifestKey);
  }

  // As the library verifies: the package of version in the store, pinning every file it checks.
  // A failing package leaves nothing pinned; a passing one is released here.
  bool VerifyKernelPackage(std::uint32_t version, bool reject) {
    FilePins pins;
    const bool passed = zx::VerifyKernelPackage(store_, version, reject, kBuildManifestKey, &pins).passed();
    EXPECT_EQ(pins.size(), passed ? Verify(version, reject).manifest.entries.size() : 0u);
    return passed;
  }

  std::string store_;
  std::string vendor_;
  bool createdVendor_ = false;
  std::vector<std::string> created_;
};

TEST_F(KernelStorePackages, GoodPackagePassesUnlessRejected) {
  const std::string folder = Folder(123);
  ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(123, GoodFiles(folder))));
  EXPECT_TRUE(VerifyKernelPackage(123, false));
  EXPECT_TRUE(Verify(123).passed());
  EXPECT_FALSE(VerifyKernelPackage(123, true));
  // A version without a package folder fails.
  EXPECT_FALSE(VerifyKernelPackage(124, false));
}

// A passing package holds every folder on its files' paths until released: renaming any of them,
// from the helper's subfolder up to the vendor's, is refused meanwhile, and allowed again after.
TEST_F(KernelStorePackages, PinsHoldEveryFolderOnThePath) {
  const std::string folder = Folder(123);
  ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(123, GoodFiles(folder))));
  FilePins pins;
  ASSERT_TRUE(zx::VerifyKernelPackage(store_, 123, false, kBuildManifestKey, &pins).passed());
  // Each level once, from the vendor's folder down to sub; none of the user's profile above it.
  const std::string helper = folder + "sub\\helper.dll";
  EXPECT_EQ(pins.heldFolders(), std::size_t(std::count(helper.begin() + std::ptrdiff_t(vendor_.size() - 1), helper.end(), '\\')));

  std::vector<std::string> levels = {folder + "sub", folder.substr(0, folder.size() - 1),
                                     store_.substr(0, store_.size() - 1)};
  for (std::string level = levels.back(); level.size() >= vendor_.size();) {
    level.resize(level.find_last_of('\\'));
    levels.push_back(level);  // the product's folder, then the vendor's
  }
  for (const std::string& level : levels) {
    SCOPED_TRACE(level);
    const std::string aside = level + ".aside";
    if (MoveFileExA(level.c_str(), aside.c_str(), 0)) {
      ADD_FAILURE() << "renamed while held";
      MoveFileExA(aside.c_str(), level.c_str(), 0);
    }
  }
  pins.Release();
  // Released, the same renames go through; each is undone at once.
  for (const std::string& level : levels) {
    SCOPED_TRACE(level);
    const std::string aside = level + ".aside";
    ASSERT_TRUE(MoveFileExA(level.c_str(), aside.c_str(), 0)) << GetLastError();
    ASSERT_TRUE(MoveFileExA(aside.c_str(), level.c_str(), 0)) << GetLastError();
  }
}

TEST_F(KernelStorePackages, RejectExaminesNoListedFile) {
  // The first listed file is missing: examining it would fail at the version step, not at reject.
  const std::string folder = Folder(123);
  std::vector<ManifestEntry> entries = GoodFiles(folder);
  entries.insert(entries.begin(), ManifestEntry{.name = "absent.dll", .size = 1, .version = 33});
  ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(123, entries)));
  EXPECT_FALSE(VerifyKernelPackage(123, true));
  EXPECT_EQ(Verify(123, true).check, PackageCheck::Rejected);
  EXPECT_EQ(Verify(123, false).check, PackageCheck::FileVersion);
}

TEST_F(KernelStorePackages, PassesOnlyWhenTheKernelIsListed) {
  const std::string folder = Folder(77);
  const std::vector<ManifestEntry> good = GoodFiles(folder);
  ManifestEntry capitals = good[0];
  capitals.name = "ZANDOR.DLL";
  ManifestEntry nested = good[1];
  nested.name = "sub\\zandor.dll";
  AddFixture(folder, "versioned_34.dll", nested.name);
  struct Row {
    const char* what;
    std::vector<ManifestEntry> entries;
    bool passes;
  } rows[] = {
      {"no entries", {}, false},
      {"a helper without the kernel", {good[1]}, false},
      {"the kernel only in a subfolder", {nested}, false},
      {"the kernel in capitals", {capitals, good[1]}, true},
      {"the kernel listed last", {good[1], good[0]}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(77, row.entries)));
    EXPECT_EQ(VerifyKernelPackage(77, false), row.passes);
    EXPECT_EQ(Verify(77).check, row.passes ? PackageCheck::Passed : PackageCheck::KernelNotListed);
  }
}

TEST_F(KernelStorePackages, OtherFormatByteListsNoKernel) {
  // Such a manifest never sets a package version or entries: at version 0 it is read, and then
  // fails for want of the kernel.
  for (std::uint32_t version : {0u, 5u}) {
    SCOPED_TRACE(version);
    const std::string folder = Folder(version);
    GoodFiles(folder);
    const std::uint8_t payload[] = {1, 5, 0, 0, 0};
    ASSERT_TRUE(test::WriteManifestBytes(folder, payload, version));
    EXPECT_FALSE(VerifyKernelPackage(version, false));
    EXPECT_EQ(Verify(version).check, version == 0 ? PackageCheck::KernelNotListed : PackageCheck::PackageVersion);
  }
}

TEST_F(KernelStorePackages, ManifestOfAnotherVersionFails) {
  const std::string folder = Folder(123);
  const std::vector<ManifestEntry> entries = GoodFiles(folder);
  // Made for 124: encrypted under 124's key, which the folder of 123 does not use.
  ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(124, entries)));
  EXPECT_FALSE(VerifyKernelPackage(123, false));
  EXPECT_EQ(Verify(123).check, PackageCheck::Manifest);
  // Under 123's key but naming 124: decrypts, and the version it names differs.
  const PackageManifest naming124 = test::MakeManifest(124, entries);
  ASSERT_TRUE(test::WriteManifestBytes(folder, WriteManifestPayload(naming124), 123));
  EXPECT_FALSE(VerifyKernelPackage(123, false));
  EXPECT_EQ(Verify(123).check, PackageCheck::PackageVersion);
}

TEST_F(KernelStorePackages, FolderWithoutManifestFails) {
  const std::string folder = Folder(123);
  GoodFiles(folder);
  EXPECT_FALSE(VerifyKernelPackage(123, false));
  EXPECT_EQ(Verify(123).manifestFailure.step, ManifestStep::Size);
}

TEST_F(KernelStorePackages, LargestVersionHasTenDigits) {
  const std::string folder = Folder(4294967295u);
  ASSERT_EQ(folder, store_ + "4294967295\\");
  ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(4294967295u, GoodFiles(folder))));
  EXPECT_TRUE(VerifyKernelPackage(4294967295u, false));
}

// One package per row: the good files, then one change to the second entry or its file.
struct FileCase {
  int row;
  const char* what;
  std::function<void(const std::string& folder, ManifestEntry& entry)> change;
  PackageCheck check;
};

void ChangeOneByte(const std::string& path) {
  // Inside the DOS stub's message: the version resource and the image stay intact.
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  const std::string marker = "DOS mode";
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  ASSERT_NE(at, bytes.end());
  *at = 'd';
  ASSERT_TRUE(test::WriteFileBytes(path, bytes));
}

const FileCase kFileCases[] = {
    {1, "listed file missing", [](const std::string& f, ManifestEntry& e) { test::RemoveTree(f + e.name); },
     PackageCheck::FileVersion},
    {2, "data file without version resource, size and digest right",
     [](const std::string& f, ManifestEntry& e) { e = AddFile(f, e.name, std::string(5000, 'D')); },
     PackageCheck::FileVersion},
    {3, "dll without version resource",
     [](const std::string& f, ManifestEntry& e) { e = AddFixture(f, "unversioned.dll", e.name); },
     PackageCheck::FileVersion},
    {4, "another version word", [](const std::string&, ManifestEntry& e) { e.version = 33; },
     PackageCheck::VersionWord},
    {5, "version field above 65535 with the right low 16 bits",
     [](const std::string&, ManifestEntry& e) { e.version += 0x10000; }, PackageCheck::VersionWord},
    {6, "size one more", [](const std::string&, ManifestEntry& e) { e.size += 1; }, PackageCheck::Size},
    {7, "one byte of content changed", [](const std::string& f, ManifestEntry& e) { ChangeOneByte(f + e.name); },
     PackageCheck::Digest},
    {8, "digest one bit off", [](const std::string&, ManifestEntry& e) { e.digest[15] ^= 1; },
     PackageCheck::Digest},
};

TEST_F(KernelStorePackages, FirstFailingFileEndsTheWalk) {
  for (const FileCase& c : kFileCases) {
    SCOPED_TRACE(testing::Message() << c.row << ": " << c.what);
    const std::string folder = Folder(200);
    std::vector<ManifestEntry> entries = GoodFiles(folder);
    // A third entry whose file is missing: reaching it would fail at its version step.
    entries.push_back(ManifestEntry{.name = "never_examined.dll", .size = 1, .version = 1});
    c.change(folder, entries[1]);
    ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(200, entries)));
    EXPECT_FALSE(VerifyKernelPackage(200, false));
    const PackageVerdict verdict = Verify(200);
    EXPECT_EQ(verdict.check, c.check);
    EXPECT_EQ(verdict.entry, 1u);
    test::RemoveTree(folder);
  }
}

TEST_F(KernelStorePackages, UnsafeEntryNamesFail) {
  // A real, matching file outside the package folder: only the name check keeps it out.
  const std::string outside = store_ + "escaped.dll";
  created_.push_back(outside);
  const ManifestEntry escaped = AddFixture(store_, "versioned_33.dll", "escaped.dll");
  const std::string names[] = {
      /*1*/ "..\\escaped.dll",
      /*2*/ "sub\\..\\..\\escaped.dll",
      /*3*/ "../escaped.dll",
      /*4*/ outside,
      /*5*/ outside.substr(2),  // rooted on the current drive
      /*6*/ std::string(1, '/').append(outside, 3),
      /*7*/ "zandor.dll:stream",
      /*8*/ std::string("zandor.dll\0.txt", 15),
      /*9*/ "",
  };
  int row = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(++row);
    const std::string folder = Folder(300);
    std::vector<ManifestEntry> entries = GoodFiles(folder);
    ManifestEntry entry = escaped;
    entry.name = name;
    entries.push_back(entry);
    ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(300, entries)));
    EXPECT_FALSE(VerifyKernelPackage(300, false));
    EXPECT_EQ(Verify(300).check, PackageCheck::EntryName);
    test::RemoveTree(folder);
  }
}

TEST_F(KernelStorePackages, FileOf4GiBOrMoreFailsAtTheSize) {
  const std::string folder = Folder(400);
  const ManifestEntry entry = AddFixture(folder, "versioned_33.dll", "zandor.dll");
  // Grow the file by exactly 4 GiB, sparsely: its low 32 bits still equal the listed size.
  const std::string path = folder + entry.name;
  const std::uint64_t grownSize = (std::uint64_t{1} << 32) + entry.size;
  if (!test::GrowFile(path, grownSize)) GTEST_SKIP() << "cannot make a file of 4 GiB here";
  FileVersion version;
  if (!ReadFileVersion(path, version)) GTEST_SKIP() << "this system reads no version from a 4 GiB file";

  ASSERT_TRUE(test::WriteManifest(folder, test::MakeManifest(400, {entry})));
  EXPECT_EQ(QueryFileSize(path), grownSize);
  EXPECT_FALSE(VerifyKernelPackage(400, false));
  EXPECT_EQ(Verify(400).check, PackageCheck::Size);
}

}  // namespace
}  // namespace zx
