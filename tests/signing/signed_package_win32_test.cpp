// A library built with a throw-away public key, in a host under Wine with the system's own
// bcrypt.dll: it binds a package only with a valid signature of its manifest for its version, and
// every refusal ends in the installed kernel with the strategy switched off. The unsigned library
// ignores fileinfo.sig, and the Windows tool checks signatures through the same system calls. The packages are staged by stage_packages.sh: packed by the Windows tool,
// signed by the openssl command-line tool, and packed and signed by the native tool.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host_process.h"
#include "manifest_key.h"
#include "package_builder.h"
#include "package_verification.h"
#include "tool_run.h"
#include "user_store.h"

namespace zx::test {
namespace {

const std::string kStage = std::string(ZX_SIGNED_STAGE) + "/";
const std::string kKeys = std::string(ZX_TEST_KEYS) + "/";
constexpr char kInstalledVariant[] = "1.2.33.229";
constexpr char kUpdateVariant[] = "1.2.34.0";
constexpr std::int32_t kInstalledWord = 33;

std::vector<std::uint8_t> Staged(const std::string& name) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(kStage + name);
  EXPECT_FALSE(bytes.empty()) << kStage + name;
  return bytes;
}

// A package folder of the store as a test lays it out.
struct Layout {
  std::string from = "p123";                // staged folder with zandor.dll and fileinfo.dat
  std::uint32_t version = 123;              // installed as this version
  std::string signature = "signatures/openssl.sig";   // staged signature, "" for none
  std::function<void(std::vector<std::uint8_t>&)> changeSignature = {};
  std::function<void(const std::string&)> changeFolder = {};
};

std::string Install(const Layout& layout) {
  ClearUserStore();
  EXPECT_FALSE(CreateUserKernelStore().empty());
  const std::string folder = UserPackageFolder(layout.version);
  EXPECT_TRUE(WriteFileBytes(folder + "zandor.dll", Staged(layout.from + "/zandor.dll")));
  EXPECT_TRUE(WriteFileBytes(folder + "fileinfo.dat", Staged(layout.from + "/fileinfo.dat")));
  if (!layout.signature.empty()) {
    std::vector<std::uint8_t> signature = Staged(layout.signature);
    if (layout.changeSignature && !signature.empty()) layout.changeSignature(signature);
    EXPECT_TRUE(WriteFileBytes(folder + "fileinfo.sig", signature));
  }
  if (layout.changeFolder) layout.changeFolder(folder);
  EXPECT_TRUE(WriteUserSettings(1, std::int32_t(layout.version), 0, kInstalledWord));
  return folder;
}

struct HostRun {
  std::string variant;
  std::string strategy;
};

// The host beside dll (renamed to the name hosts load), over the store as it is now.
HostRun RunHostWith(const std::string& dll) {
  const std::string folder = ExeFolder();
  EXPECT_TRUE(CopyFileA((folder + dll).c_str(), (folder + "zandorEx.dll").c_str(), FALSE));
  const std::string output = RunHost();
  return {OutputLine(output, "kernel variant: "), ReadStrategyText()};
}

// The openssl signature with the staged manifest's bit flipped at the first place where the
// manifest still decrypts and the unsigned checks still pass: only the signature can refuse it.
void FlipManifestBitThatStillDecrypts(const std::string& folder) {
  const std::vector<std::uint8_t> original = ReadFileBytes(folder + "fileinfo.dat");
  ASSERT_GT(original.size(), 16u);
  for (std::size_t at = 8; at < original.size(); ++at) {
    std::vector<std::uint8_t> changed = original;
    changed[at] ^= 0x01;
    ASSERT_TRUE(WriteFileBytes(folder + "fileinfo.dat", changed));
    if (VerifyPackageFolder(folder, 123, false, kBuildManifestKey).passed()) return;
  }
  FAIL() << "no single bit of the manifest can change with the manifest still accepted";
}

TEST(SignedLibrary, BindsOnlyPackagesWithAValidSignatureForTheirVersion) {
  ClearedUserStore store;
  const struct Case {
    const char* what;
    Layout layout;
    bool binds;
  } cases[] = {
      {"signed by the openssl tool", {}, true},
      {"packed and signed by the native zandorex-tool", {.from = "tool123", .signature = ""}, true},
      {"a flipped bit in the signature", {.changeSignature = [](auto& s) { s[17] ^= 0x10; }}, false},
      {"a flipped bit in fileinfo.dat that still decrypts", {.changeFolder = FlipManifestBitThatStillDecrypts},
       false},
      // Refused already at the manifest, which is encrypted under its version's key: the signature's
      // binding of the version is what the next case shows.
      {"the same package installed under another version (refused by its manifest's key)", {.version = 124}, false},
      {"the manifest of 124 with its signature as version 123", {.from = "p124", .version = 124,
                                                                  .signature = "signatures/p124-as-123.sig"},
       false},
      {"a 63-byte fileinfo.sig", {.changeSignature = [](auto& s) { s.pop_back(); }}, false},
      {"a 65-byte fileinfo.sig", {.changeSignature = [](auto& s) { s.push_back(0); }}, false},
      {"no fileinfo.sig", {.signature = ""}, false},
      {"a signature by another key", {.signature = "signatures/other-key.sig"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout = c.layout;
    if (layout.from == "tool123") {
      // The native tool wrote its signature into its own staged folder.
      layout.changeFolder = [](const std::string& folder) {
        ASSERT_TRUE(WriteFileBytes(folder + "fileinfo.sig", Staged("tool123/fileinfo.sig")));
      };
    }
    const std::string folder = Install(layout);
    if (c.layout.version == 124 && c.layout.from != "p124") {
      EXPECT_EQ(VerifyPackageFolder(folder, 124, false, kBuildManifestKey).check, PackageCheck::Manifest);
    }
    if (c.layout.version == 124 && c.layout.from == "p124") {
      // Everything but the signature is in order for version 124.
      EXPECT_TRUE(VerifyPackageFolder(folder, 124, false, kBuildManifestKey).passed());
    }
    const HostRun run = RunHostWith("zandorEx_signed.dll");
    EXPECT_EQ(run.variant, c.binds ? kUpdateVariant : kInstalledVariant);
    EXPECT_EQ(run.strategy, c.binds ? "1" : "0");
  }
}

// A correctly signed package, and a library planted unlisted in its folder under the name of one
// the kernel imports from the host's folder: the signed library loads the listed copy of the
// kernel's own library and never the planted one.
TEST(SignedLibrary, APlantedLibraryNeverRunsWithASignedPackage) {
  ClearedUserStore store;
  const std::string real = ExeFolder() + "zxbeside.dll";
  const std::string log = ExeFolder() + "signed-load.log";
  for (const char* name : {"zxbeside.dll", "zxdelay.dll", "zxsecond.dll"}) {
    ASSERT_TRUE(CopyFileA(FixturePath(std::string("recording\\") + name).c_str(), (ExeFolder() + name).c_str(), FALSE));
  }
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string systemCopy = std::string(system) + "\\zxsystem.dll";
  ASSERT_TRUE(CopyFileA(FixturePath("recording\\zxsystem.dll").c_str(), systemCopy.c_str(), FALSE));
  const std::string folder = Install({.from = "probe125", .version = 125, .signature = "", .changeFolder = [](const std::string& f) {
    ASSERT_TRUE(WriteFileBytes(f + "zxlisted.dll", Staged("probe125/zxlisted.dll")));
    ASSERT_TRUE(WriteFileBytes(f + "fileinfo.sig", Staged("probe125/fileinfo.sig")));
    ASSERT_TRUE(CopyFileA(FixturePath("recording\\zxbeside.dll").c_str(), (f + "zxbeside.dll").c_str(), FALSE));
  }});
  ASSERT_EQ(VerifyPackageFolder(folder, 125, false, kBuildManifestKey).check, PackageCheck::Passed);
  DeleteFileA(log.c_str());
  SetEnvironmentVariableA("ZX_LOAD_LOG", log.c_str());
  const HostRun run = RunHostWith("zandorEx_signed.dll");
  SetEnvironmentVariableA("ZX_LOAD_LOG", nullptr);
  const std::string ran = Folded(FileText(log));
  EXPECT_EQ(run.variant, "probe");
  EXPECT_EQ(run.strategy, "1");
  EXPECT_EQ(ran.find(Folded(folder + "zxbeside.dll")), std::string::npos) << ran;
  EXPECT_NE(ran.find(Folded(real)), std::string::npos) << ran;
  EXPECT_NE(ran.find(Folded(folder + "zxlisted.dll")), std::string::npos) << ran;
  for (const char* name : {"zxbeside.dll", "zxdelay.dll", "zxsecond.dll", "signed-load.log"}) {
    DeleteFileA((ExeFolder() + name).c_str());
  }
  DeleteFileA(systemCopy.c_str());
}

// bcrypt.dll comes into the process only for a signature check and leaves with it: a start without
// an update loads nothing, and after binding a checked package the library is released again.
TEST(SignedLibrary, LoadsTheSystemBcryptOnlyToCheckASignatureAndReleasesIt) {
  ClearedUserStore store;
  if (GetModuleHandleA("bcrypt.dll") != nullptr) GTEST_SKIP() << "this process has bcrypt.dll loaded already";
  const std::string dll = ExeFolder() + "zandorEx_signed.dll";

  ClearUserStore();
  HMODULE module = LoadLibraryA(dll.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetModuleHandleA("bcrypt.dll"), nullptr) << "loaded with no package to check";
  FreeLibrary(module);

  const std::string folder = Install({});
  module = LoadLibraryA(dll.c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetModuleHandleA((folder + "zandor.dll").c_str()), nullptr) << "the signed package was not bound";
  EXPECT_EQ(ReadStrategyText(), "1");
  EXPECT_EQ(GetModuleHandleA("bcrypt.dll"), nullptr) << "still loaded after the check";
  FreeLibrary(module);
}

TEST(UnsignedLibrary, IgnoresFileinfoSig) {
  ClearedUserStore store;
  const struct Case {
    const char* what;
    Layout layout;
  } cases[] = {
      {"no fileinfo.sig", {.signature = ""}},
      {"a signature by another key", {.signature = "signatures/other-key.sig"}},
      {"a 3-byte fileinfo.sig", {.changeSignature = [](auto& s) { s.resize(3); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(c.layout);
    const HostRun run = RunHostWith("zandorEx_unsigned.dll");
    EXPECT_EQ(run.variant, kUpdateVariant);
    EXPECT_EQ(run.strategy, "1");
  }
}

TEST(WindowsTool, ReportsSignaturesThroughTheSystemAndLeavesSigningToTheBuildServer) {
  ClearedUserStore store;
  const struct Case {
    const char* what;
    Layout layout;
    const char* publicKey;
    const char* line;
  } cases[] = {
      {"signed by the openssl tool", {}, "test.pub.pem", "valid"},
      {"a signature by another key", {.signature = "signatures/other-key.sig"}, "test.pub.pem", "invalid"},
      {"checked under the other key", {}, "other.pub.pem", "invalid"},
      {"no fileinfo.sig", {.signature = ""}, "test.pub.pem", "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = Install(c.layout);
    const std::string key = kKeys + c.publicKey;
    const ToolResult r = RunToolLine({"verify", folder, "--version", "123", "--public-key", key});
    EXPECT_NE(r.out.find("signature: " + std::string(c.line) + " (" + key + ")\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.code, std::string(c.line) == "valid" ? 0 : 1) << r.out;
  }

  const std::string folder = Install({.signature = ""});
  for (const tool::Args& args : {tool::Args{"sign", folder, "--version", "123", "--key", kKeys + "test.key.pem"},
                                 tool::Args{"keygen", "--out", folder + "new"},
                                 tool::Args{"pack", folder, "--version", "123", "--sign", kKeys + "test.key.pem"}}) {
    const ToolResult r = RunToolLine(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_NE(r.err.find("build server"), std::string::npos) << r.err;
  }
  EXPECT_EQ(GetFileAttributesA((folder + "fileinfo.sig").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((folder + "new.key.pem").c_str()), INVALID_FILE_ATTRIBUTES);
  // --help of a command this tool lacks still answers: its usage, and where it runs.
  const ToolResult help = RunToolLine({"keygen", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: zandorex-tool keygen --out PREFIX\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("build server"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace zx::test
