// The ABI table, the .def files the build writes from it, the public header and the forwarders
// describe one ABI.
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

std::string ReadFile(const std::string& path) {
#ifdef _WIN32
  std::ifstream in("Z:" + path);
#else
  std::ifstream in(path);
#endif
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SourceFile(const char* relative) { return ReadFile(std::string(ZX_SOURCE_DIR) + "/" + relative); }

// What the build wrote from the ABI table.
std::string GeneratedFile(const char* name) { return ReadFile(std::string(ZX_ABI_DIR) + "/" + name); }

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

struct Prototype {
  std::string result;  // the return type as written
  int words = 0;       // argument words: int64_t counts two
  std::string rest;    // what follows the closing parenthesis on its line
  std::string note;    // a comment that starts on the next line, if any
};

// Function declarations or definitions whose calling convention is written as call, as in
// "int32_t ZANDOREX_CALL Name(...)": name -> prototype.
std::map<std::string, Prototype> Prototypes(const std::string& text, std::string_view call) {
  std::map<std::string, Prototype> found;
  for (auto at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    auto name = at + call.size();
    auto open = name;
    while (open < text.size() && IsNameChar(text[open])) ++open;
    if (open == name || open >= text.size() || text[open] != '(') continue;  // the macro's own definition
    Prototype prototype;
    auto type = at;
    while (type > 0 && text[type - 1] == ' ') --type;
    auto typeStart = type;
    while (typeStart > 0 && IsNameChar(text[typeStart - 1])) --typeStart;
    prototype.result = text.substr(typeStart, type - typeStart);
    const auto close = text.find(')', open);
    const std::string params = text.substr(open + 1, close - open - 1);
    if (params != "void") {
      std::istringstream list(params);
      std::string param;
      while (std::getline(list, param, ','))
        prototype.words += param.find("int64_t") != std::string::npos ? 2 : 1;
    }
    const auto end = text.find('\n', close);
    prototype.rest = text.substr(close + 1, end - close - 1);
    if (end != std::string::npos && text.compare(end + 1, 2, "/*") == 0) {
      prototype.note = text.substr(end + 1, text.find("*/", end) + 2 - (end + 1));
    }
    found[text.substr(name, open - name)] = prototype;
  }
  return found;
}

std::string ResultType(ExportResult result) {
  switch (result) {
    case ExportResult::None: return "void";
    case ExportResult::Word: return "int32_t";
    case ExportResult::Wide: return "int64_t";
  }
  return "";
}

// The header documents each neutral value in the comment after the prototype: "; /* -1 */",
// "; /* 0; the kernel's ... */".
bool DocumentsNeutral(const std::string& rest, std::int32_t neutral) {
  const auto comment = rest.find("/* ");
  if (comment == std::string::npos) return false;
  const std::string value = std::to_string(neutral);
  if (rest.compare(comment + 3, value.size(), value) != 0) return false;
  const char after = rest[comment + 3 + value.size()];
  return after == ' ' || after == ';' || after == ',';
}

TEST(ExportList, DefHeaderAndTableAgree) {
  const auto def = DefExports(GeneratedFile("zandorEx.def"));
  const auto imports = DefExports(GeneratedFile("zandorEx_import.def"));
  const auto header = Prototypes(SourceFile("include/zandorEx.h.in"), "ZANDOREX_CALL ");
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
    const Prototype& prototype = header.at(name);
    EXPECT_EQ(prototype.words, row.words) << name;
    EXPECT_EQ(prototype.result, ResultType(row.result)) << name;
    if (row.result != ExportResult::None) {
      EXPECT_TRUE(DocumentsNeutral(prototype.rest, row.neutral)) << name << ": " << prototype.rest;
    }
  }
}

// Beside every export the table calls adapted, the header says what the kernel entry it calls
// receives, naming that entry; no plain export claims to change a word.
TEST(ExportList, TheHeaderNotesEveryAdaptationBesideItsFunction) {
  const auto header = Prototypes(SourceFile("include/zandorEx.h.in"), "ZANDOREX_CALL ");
  int noted = 0;
  for (const ExportRow& row : kExports) {
    const std::string name(row.name);
    ASSERT_TRUE(header.count(name)) << name;
    const std::string& note = header.at(name).note;
    if (row.plain) {
      EXPECT_EQ(note.find("receives"), std::string::npos) << name << " is plain in the table: " << note;
    } else {
      EXPECT_EQ(note.rfind("/* The kernel's " + std::string(row.entry) + " receives ", 0), 0u)
          << name << " is adapted in the table; its note: " << note;
      ++noted;
    }
  }
  EXPECT_GT(noted, 0);
}

// The forwarders are written by hand: each export the table lists is defined once, with its words
// and its result type. Their neutral values are checked by calling them (api_unbound_test).
TEST(ExportList, ForwardersAgreeWithTheTable) {
  const auto forwarders = Prototypes(SourceFile("src/api/exports_win32.cpp"), "WINAPI ");
  ASSERT_EQ(forwarders.size(), kExports.size());
  for (const ExportRow& row : kExports) {
    const std::string name(row.name);
    ASSERT_TRUE(forwarders.count(name)) << name;
    EXPECT_EQ(forwarders.at(name).words, row.words) << name;
    EXPECT_EQ(forwarders.at(name).result, ResultType(row.result)) << name;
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
