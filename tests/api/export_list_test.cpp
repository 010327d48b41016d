// The export list, the import list, the public header and the kernel entry table describe one ABI.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "export_table.h"
#include "kernel_entries.h"

namespace zx::test {
namespace {

std::string SourceFile(const char* relative) {
#ifdef _WIN32
  std::ifstream in(std::string("Z:") + ZX_SOURCE_DIR + "/" + relative);
#else
  std::ifstream in(std::string(ZX_SOURCE_DIR) + "/" + relative);
#endif
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// EXPORTS lines of a .def file: name -> the @bytes suffix (-1 without one).
std::map<std::string, int> DefExports(const std::string& def) {
  std::map<std::string, int> names;
  std::istringstream lines(def);
  std::string line;
  bool inExports = false;
  while (std::getline(lines, line)) {
    if (line.rfind("EXPORTS", 0) == 0) inExports = true;
    if (!inExports || line.empty() || line[0] != ' ') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    const auto at = word.find('@');
    names[word.substr(0, at)] = at == std::string::npos ? -1 : std::stoi(word.substr(at + 1));
  }
  return names;
}

// Prototypes of the public header: name -> argument words (int64_t counts two).
std::map<std::string, int> HeaderPrototypes(const std::string& header) {
  static constexpr std::string_view kCall = "ZANDOREX_CALL ";
  std::map<std::string, int> words;
  for (auto at = header.find(kCall); at != std::string::npos; at = header.find(kCall, at + 1)) {
    auto name = at + kCall.size();
    auto open = name;
    while (open < header.size() && IsNameChar(header[open])) ++open;
    if (open == name || open >= header.size() || header[open] != '(') continue;  // the macro's own definition
    const auto close = header.find(')', open);
    const std::string params = header.substr(open + 1, close - open - 1);
    int count = 0;
    if (params != "void") {
      std::istringstream list(params);
      std::string param;
      while (std::getline(list, param, ',')) count += param.find("int64_t") != std::string::npos ? 2 : 1;
    }
    words[header.substr(name, open - name)] = count;
  }
  return words;
}

TEST(ExportList, DefHeaderAndTableAgree) {
  const auto def = DefExports(SourceFile("src/api/zandorEx.def"));
  const auto imports = DefExports(SourceFile("src/api/zandorEx_import.def"));
  const auto header = HeaderPrototypes(SourceFile("include/zandorEx.h.in"));
  ASSERT_EQ(def.size(), kExports.size());
  ASSERT_EQ(imports.size(), kExports.size());
  ASSERT_EQ(header.size(), kExports.size());
  for (const ExportRow& row : kExports) {
    const std::string name(row.name);
    ASSERT_TRUE(def.count(name)) << name;
    EXPECT_EQ(def.at(name), -1) << name << ": the DLL exports plain names";
    ASSERT_TRUE(imports.count(name)) << name;
    EXPECT_EQ(imports.at(name), 4 * row.words) << name;
    ASSERT_TRUE(header.count(name)) << name;
    EXPECT_EQ(header.at(name), row.words) << name;
  }
}

const KernelEntry& EntryNamed(std::string_view name) {
  for (const KernelEntry& entry : kKernelEntries)
    if (entry.name == name) return entry;
  return kKernelEntries[0];
}

TEST(ExportList, EveryKernelEntryIsReachedWithItsWords) {
  std::set<std::string_view> reached;
  for (const ExportRow& row : kExports) reached.insert(row.entry);
  ASSERT_EQ(reached.size(), kKernelEntryCount);
  std::set<std::string_view> names;
  for (const KernelEntry& entry : kKernelEntries) {
    names.insert(entry.name);
    EXPECT_TRUE(reached.count(entry.name)) << entry.name;
  }
  EXPECT_EQ(names.size(), kKernelEntryCount) << "entry names are unique";
  for (const ExportRow& row : kExports) {
    if (!row.plain) continue;  // adapters change their words on the way
    const KernelEntry& entry = EntryNamed(row.entry);
    EXPECT_EQ(entry.words, row.words) << row.name;
    EXPECT_EQ(entry.result, row.result != ExportResult::None) << row.name;
  }
}

}  // namespace
}  // namespace zx::test
