// The package source and the store folder that the store command suites share.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_facts.h"
#include "package_builder.h"
#include "pe_image.h"
#include "tool_run.h"

namespace zx::test {

// The file's bytes as a text, for comparing settings files whole.
inline std::string Text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(HostPath(path));
  return std::string(bytes.begin(), bytes.end());
}

// A package folder made by pack: a kernel of version word kernelWord, a helper in a subfolder, and
// a file the manifest does not list.
struct Source {
  std::string folder = ScratchFolder("src");
  RemoveOnExit cleanup{folder};
  explicit Source(std::uint32_t version, std::uint16_t kernelWord = 40) {
    EXPECT_TRUE(WriteFileBytes(HostPath(folder + "zandor.dll"), MakePeImage({1, 2, kernelWord, 0}).bytes));
    EXPECT_TRUE(WriteFileBytes(HostPath(folder + "sub/helper.dll"), MakePeImage({1, 2, 34, 1}).bytes));
    EXPECT_TRUE(WriteFileBytes(HostPath(folder + "notes.txt"), std::string_view("not listed")));
    const auto r = RunToolLine({"pack", folder, "--version", std::to_string(version), "--files", "zandor.dll",
                                "sub\\helper.dll"});
    EXPECT_EQ(r.code, 0) << r.err;
  }
};

// A store folder named with --store, as a build server lays one out.
struct Store {
  std::string folder = ScratchFolder("store");
  RemoveOnExit cleanup{folder};
  std::string ini() const { return folder + "kernel.ini"; }
  std::string package(std::uint32_t v) const { return folder + std::to_string(v) + kSeparator; }
  ToolResult run(tool::Args args) const {
    args.push_back("--store");
    args.push_back(folder);
    return RunToolLine(args);
  }
};

}  // namespace zx::test
