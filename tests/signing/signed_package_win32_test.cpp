// A library built with a throw-away public key, in a host under Wine with the system's own
// bcrypt.dll: it binds a package only with a valid signature of its manifest for its version, and
// every refusal ends in the installed kernel with the strategy switched off. The unsigned library
// ignores fileinfo.sig, and the Windows tool checks and makes signatures through the same system
// library. The packages are staged by stage_packages.sh: packed by the Windows tool, signed by the
// openssl command-line tool, by the native tool and by the Windows tool.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host_process.h"
#include "manifest_key.h"
#include "package_builder.h"
#include "package_verification.h"
#include "signature_report.h"
#include "signing_key_pem.h"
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
      {"packed and signed by the native zandorex-tool", {.from = "tool123", .signature = "tool123/fileinfo.sig"}, true},
      {"packed and signed by the Windows zandorex-tool", {.from = "win123", .signature = "win123/fileinfo.sig"}, true},
      {"signed by the Windows zandorex-tool with a key of its own",
       {.from = "winkey123", .signature = "winkey123/fileinfo.sig"}, false},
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
    const std::string folder = Install(c.layout);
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

// The signed library as built with the public key of the Windows tool's own keygen: the test key's
// point in its image replaced by that key's.
std::string LibraryWithWindowsToolKey() {
  PackagePublicKey testKey{}, windowsKey{};
  std::string error;
  const std::vector<std::uint8_t> testText = ReadFileBytes(kKeys + "test.pub.pem");
  const std::vector<std::uint8_t> windowsText = Staged("winkeys/win.pub.pem");
  EXPECT_TRUE(tool::ParsePublicKeyPem(std::string(testText.begin(), testText.end()), testKey, error)) << error;
  EXPECT_TRUE(tool::ParsePublicKeyPem(std::string(windowsText.begin(), windowsText.end()), windowsKey, error)) << error;
  std::vector<std::uint8_t> image = ReadFileBytes(ExeFolder() + "zandorEx_signed.dll");
  const auto at = std::search(image.begin(), image.end(), testKey.begin(), testKey.end());
  EXPECT_NE(at, image.end()) << "the test key is not in the signed library";
  if (at == image.end()) return {};
  EXPECT_EQ(std::search(at + 1, image.end(), testKey.begin(), testKey.end()), image.end()) << "the key twice";
  std::copy(windowsKey.begin(), windowsKey.end(), at);
  EXPECT_TRUE(WriteFileBytes(ExeFolder() + "zandorEx_windows_key.dll", image));
  return "zandorEx_windows_key.dll";
}

TEST(SignedLibrary, BindsWhatTheWindowsToolSignedWithAKeyPairOfItsOwnMaking) {
  ClearedUserStore store;
  const std::string dll = LibraryWithWindowsToolKey();
  ASSERT_FALSE(dll.empty());
  const struct Case {
    const char* what;
    Layout layout;
    bool binds;
  } cases[] = {
      {"signed by the Windows tool with its key", {.from = "winkey123", .signature = "winkey123/fileinfo.sig"}, true},
      {"signed with the test key", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Install(c.layout);
    const HostRun run = RunHostWith(dll);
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

TEST(WindowsTool, ReportsSignaturesThroughTheSystem) {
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

}

// The entries of path's access list that let someone in.
struct AccessList {
  bool read = false;
  std::vector<std::pair<std::vector<std::uint8_t>, ACCESS_MASK>> allowed;  // SID bytes and rights
};

AccessList ReadAccessList(const std::string& path) {
  AccessList list;
  DWORD size = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  auto* descriptor = reinterpret_cast<PSECURITY_DESCRIPTOR>(buffer.data());
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (size == 0 || !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor, size, &size) ||
      !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr) {
    return list;
  }
  list.read = true;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* sid = reinterpret_cast<std::uint8_t*>(&allowed->SidStart);
    list.allowed.push_back({{sid, sid + GetLengthSid(sid)}, allowed->Mask});
  }
  return list;
}

std::vector<std::uint8_t> CurrentUserSid() {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::uint8_t buffer[256] = {};
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size));
  CloseHandle(token);
  auto* sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  auto* bytes = static_cast<std::uint8_t*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

// keygen and sign through bcrypt.dll: the private key and its new folder for the user alone, the
// public key as every user's files are, and a key whose public point is not its secret's refused.
TEST(WindowsTool, MakesKeyPairsForItsOwnerAloneAndSignsWithThem) {
  ClearedUserStore store;
  const std::string folder = Install({.signature = ""});
  const std::string keys = folder + "keys\\";
  ASSERT_EQ(RunToolLine({"keygen", "--out", keys + "new"}).code, 0);
  // Wine keeps an access list only as the file's Unix mode, from which it lists the system beside
  // the owner (and nothing of inheritance): nobody else may be let in.
  const std::vector<std::uint8_t> user = CurrentUserSid();
  const std::vector<std::uint8_t> system = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};  // S-1-5-18
  for (const std::string& path : {folder + "keys", keys + "new.key.pem"}) {
    SCOPED_TRACE(path);
    const AccessList list = ReadAccessList(path);
    ASSERT_TRUE(list.read);
    bool userAllowed = false;
    for (const auto& [sid, rights] : list.allowed) {
      EXPECT_TRUE(sid == user || sid == system) << "someone else is let in";
      userAllowed = userAllowed || (sid == user && (rights & FILE_ALL_ACCESS) == FILE_ALL_ACCESS);
    }
    EXPECT_TRUE(userAllowed);
  }

  ASSERT_EQ(RunToolLine({"sign", folder, "--version", "123", "--key", keys + "new.key.pem"}).code, 0);
  const ToolResult valid = RunToolLine({"verify", folder, "--version", "123", "--public-key", keys + "new.pub.pem"});
  EXPECT_NE(valid.out.find("signature: valid"), std::string::npos) << valid.out;
  const ToolResult other = RunToolLine({"verify", folder, "--version", "123", "--public-key", kKeys + "test.pub.pem"});
  EXPECT_NE(other.out.find("signature: invalid"), std::string::npos) << other.out;

  // The test key's secret beside the other key's public point.
  tool::SigningKeyPair test, mismatched;
  std::string why;
  ASSERT_EQ(tool::ReadPrivateKeyPem(ReadFileBytes(kKeys + "test.key.pem"), test, why), tool::KeyTextFault::None);
  ASSERT_EQ(tool::ReadPrivateKeyPem(ReadFileBytes(kKeys + "other.key.pem"), mismatched, why), tool::KeyTextFault::None);
  mismatched.secret = test.secret;
  tool::SecretBytes text;
  tool::WritePrivateKeyPem(mismatched, text);
  ASSERT_TRUE(WriteFileBytes(keys + "mismatched.key.pem", text.bytes));
  const std::vector<std::uint8_t> signature = ReadFileBytes(folder + "fileinfo.sig");
  for (const tool::Args& args : {tool::Args{"sign", folder, "--version", "123", "--key", keys + "mismatched.key.pem"},
                                 tool::Args{"pack", folder, "--version", "123", "--sign", keys + "mismatched.key.pem"}}) {
    const ToolResult r = RunToolLine(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_FALSE(r.err.empty()) << args[0];
  }
  EXPECT_EQ(ReadFileBytes(folder + "fileinfo.sig"), signature) << "a refused key changed the signature";

  const ToolResult help = RunToolLine({"keygen", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out.rfind("Usage: zandorex-tool keygen --out PREFIX\n", 0), 0u) << help.out;
}

}  // namespace
}  // namespace zx::test
