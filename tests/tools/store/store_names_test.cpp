// The names of the kernel store's entries, and what each entry is.
#include <gtest/gtest.h>

#include <string>

#include "store_names.h"

namespace zx {
namespace {

TEST(StoreNames, NamesRoundTripAndEveryEntryIsClassified) {
  using tool::StoreEntryKind;
  EXPECT_EQ(tool::IncomingFolderName(123, "1a-2b-0"), ".incoming-123-1a-2b-0");
  EXPECT_EQ(tool::OldFolderName(4294967295u, "f"), ".old-4294967295-f");
  EXPECT_EQ(tool::FormatUniqueToken(0x1f4, 0xabc, 2), "1f4-abc-2");
  EXPECT_NE(tool::FormatUniqueToken(1, 2, 3), tool::FormatUniqueToken(1, 2, 4));
  struct Row {
    const char* name;
    StoreEntryKind kind;
    std::uint32_t version;
  } rows[] = {
      {"123", StoreEntryKind::Package, 123},
      {"0", StoreEntryKind::Package, 0},
      {"4294967295", StoreEntryKind::Package, 4294967295u},
      {"0123", StoreEntryKind::Other, 0},
      {"4294967296", StoreEntryKind::Other, 0},
      {"12a", StoreEntryKind::Other, 0},
      {".incoming-123-x", StoreEntryKind::Leftover, 0},
      {".old-7-y", StoreEntryKind::Leftover, 0},
      {".incoming-kernel.ini-z", StoreEntryKind::Leftover, 0},
      {"Kernel.INI", StoreEntryKind::Settings, 0},
      {".lock", StoreEntryKind::Lock, 0},
      {"kernel.ini.lock", StoreEntryKind::Lock, 0},
      {"notes.txt", StoreEntryKind::Other, 0},
  };
  for (const Row& row : rows) {
    const tool::StoreEntryClass c = tool::ClassifyStoreEntry(row.name);
    EXPECT_EQ(c.kind, row.kind) << row.name;
    if (row.kind == StoreEntryKind::Package) {
      EXPECT_EQ(c.version, row.version) << row.name;
    }
  }
}

}  // namespace
}  // namespace zx
