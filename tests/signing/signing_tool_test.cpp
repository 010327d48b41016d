// The build server's tool signs and checks signatures: keygen, sign and pack --sign, and the
// signature lines of verify and inspect. Cross-checked against the openssl command-line tool.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ecdsa_p256.h"
#include "file_facts.h"
#include "package_builder.h"
#include "pe_image.h"
#include "report_text.h"
#include "sha256.h"
#include "signature_report.h"
#include "signing_key_pem.h"
#include "tool_run.h"

namespace zx {
namespace {

using test::RunToolLine;

const std::string kKeys = ZX_TEST_KEYS;
const std::string kTestKey = kKeys + "/test.key.pem";
const std::string kTestPub = kKeys + "/test.pub.pem";
const std::string kOtherPub = kKeys + "/other.pub.pem";

struct Package {
  std::string folder = test::ScratchFolder("signing");
  test::RemoveOnExit cleanup{folder};
  std::string sig() const { return folder + kSignatureFileName; }
  Package() {
    EXPECT_TRUE(test::WriteFileBytes(folder + "zandor.dll", test::MakePeImage({1, 2, 34, 0}).bytes));
  }
};

std::string SignatureLine(const std::string& out) {
  const std::size_t at = out.find("signature: ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ToolKeygen, WritesAnOwnerOnlyPrivateKeyAndAUsablePublicKeyAndNeverReplacesThem) {
  const std::string folder = test::ScratchFolder("keygen");
  test::RemoveOnExit cleanup{folder};
  const std::string prefix = folder + "release";
  ASSERT_EQ(RunToolLine({"keygen", "--out", prefix}).code, 0);

  struct stat info {};
  ASSERT_EQ(stat((prefix + ".key.pem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string privateText = ReadText(prefix + ".key.pem");
  EXPECT_EQ(privateText.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u) << "PKCS#8 expected";
  PackagePublicKey key{};
  std::string error;
  EXPECT_TRUE(tool::ParsePublicKeyPem(ReadText(prefix + ".pub.pem"), key, error)) << error;

  // The new pair signs and verifies.
  Package p;
  ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "5", "--sign", prefix + ".key.pem"}).code, 0);
  EXPECT_EQ(SignatureLine(RunToolLine({"verify", p.folder, "--version", "5", "--public-key", prefix + ".pub.pem"}).out),
            "signature: valid (" + prefix + ".pub.pem)");

  const auto again = RunToolLine({"keygen", "--out", prefix});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(ReadText(prefix + ".key.pem"), privateText);
}

// verify with a public key checks the signature before any listed file, as a signed library does.
TEST(ToolSignature, VerifyReportsValidInvalidOrMissingAndFailsUnlessValid) {
  struct Case {
    const char* what;
    void (*damage)(const Package&);
    const char* publicKey;
    const char* line;
  };
  const Case cases[] = {
      {"as signed", [](const Package&) {}, "test", "valid"},
      {"another key", [](const Package&) {}, "other", "invalid"},
      {"flipped bit",
       [](const Package& p) {
         auto bytes = test::ReadFileBytes(p.sig());
         bytes[40] ^= 0x08;
         ASSERT_TRUE(test::WriteFileBytes(p.sig(), bytes));
       },
       "test", "invalid"},
      {"63 bytes",
       [](const Package& p) {
         auto bytes = test::ReadFileBytes(p.sig());
         bytes.pop_back();
         ASSERT_TRUE(test::WriteFileBytes(p.sig(), bytes));
       },
       "test", "invalid"},
      {"missing", [](const Package& p) { std::remove(p.sig().c_str()); }, "test", "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package p;
    ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "123", "--sign", kTestKey}).code, 0);
    c.damage(p);
    const std::string pub = std::string(c.publicKey) == "test" ? kTestPub : kOtherPub;
    const auto r = RunToolLine({"verify", p.folder, "--version", "123", "--public-key", pub});
    EXPECT_EQ(SignatureLine(r.out), "signature: " + std::string(c.line) + " (" + pub + ")") << r.out;
    const bool valid = std::string(c.line) == "valid";
    EXPECT_EQ(r.code, valid ? 0 : 1) << r.out;
    EXPECT_EQ(r.out.find("skip  zandor.dll") != std::string::npos, !valid) << r.out;
  }
}

TEST(ToolSignature, SignatureOfTheOpensslToolIsValidAndOursCoversTheVersion) {
  Package p;
  ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "123"}).code, 0);
  const std::string command = std::string("bash ") + ZX_OPENSSL_SIGN + " " + kTestKey + " " + p.folder +
                              "fileinfo.dat 123 " + p.sig();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(RunToolLine({"verify", p.folder, "--version", "123", "--public-key", kTestPub}).code, 0);

  // A signature made by sign for another version of the same manifest does not verify.
  Package q;
  ASSERT_EQ(RunToolLine({"pack", q.folder, "--version", "77"}).code, 0);
  ASSERT_EQ(RunToolLine({"sign", q.folder, "--version", "77", "--key", kTestKey}).code, 0);
  PackagePublicKey key{};
  std::string error;
  ASSERT_TRUE(tool::ParsePublicKeyPem(ReadText(kTestPub), key, error)) << error;
  const PackageSigning signing{key, &VerifyEcdsaP256};
  EXPECT_EQ(tool::CheckFolderSignature(signing, q.folder, 77), SignatureState::Valid);
  EXPECT_EQ(tool::CheckFolderSignature(signing, q.folder, 78), SignatureState::Invalid);
}

TEST(ToolVersion, TheSigningKeyFingerprintIsTheDigestOfTheDerPublicKey) {
  const std::string folder = test::ScratchFolder("fingerprint");
  test::RemoveOnExit cleanup{folder};
  const std::string der = folder + "test.pub.der";
  const std::string command = "openssl pkey -pubin -in " + kTestPub + " -outform DER -out " + der;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(der);
  PackagePublicKey key{};
  std::string error;
  ASSERT_TRUE(tool::ParsePublicKeyPem(ReadText(kTestPub), key, error)) << error;
  EXPECT_EQ(tool::PublicKeyFingerprint(key), "sha256 " + tool::Hex(tool::Sha256(bytes)));
}

// The test key's secret beside the other key's public point: a file whose signatures nothing checks.
std::string MismatchedKeyFile(const std::string& folder) {
  tool::SigningKeyPair test, other;
  std::string why;
  EXPECT_EQ(tool::ReadPrivateKeyPem(test::ReadFileBytes(kTestKey), test, why), tool::KeyTextFault::None);
  EXPECT_EQ(tool::ReadPrivateKeyPem(test::ReadFileBytes(kKeys + "/other.key.pem"), other, why),
            tool::KeyTextFault::None);
  test.publicKey = other.publicKey;
  tool::SecretBytes text;
  tool::WritePrivateKeyPem(test, text);
  EXPECT_TRUE(test::WriteFileBytes(folder + "mismatched.key.pem", text.bytes));
  return folder + "mismatched.key.pem";
}

TEST(ToolSign, RefusesWhatTheLibraryWouldRefuseAnywayAndWritesNothing) {
  Package p;
  ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "123"}).code, 0);
  const std::string mismatched = MismatchedKeyFile(p.folder);
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"--version", "124", "--key", kTestKey}, 1, "does not decrypt as the manifest of version 124"},
      {{"--version", "123", "--key", kTestPub}, 1, "not a PEM private key"},
      {{"--version", "123", "--key", kTestKey, "--manifest-key", "00000000000000000000000000000000"}, 1,
       "does not decrypt"},
      {{"--version", "123"}, 2, "--key KEY.pem"},
      {{"--version", "123", "--key", mismatched}, 1, "its public key does not check what its private key signs"},
  };
  for (const auto& c : cases) {
    tool::Args args{"sign", p.folder};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunToolLine(args);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(QueryFileSize(p.sig()), kFileNotFound) << c.message;
  }
}

TEST(ToolSignature, InspectReportsTheSignatureBesideTheManifest) {
  Package p;
  ASSERT_EQ(RunToolLine({"pack", p.folder, "--version", "9", "--sign", kTestKey}).code, 0);
  const std::string manifest = p.folder + "fileinfo.dat";
  auto r = RunToolLine({"inspect", manifest, "--version", "9", "--public-key", kTestPub});
  EXPECT_EQ(SignatureLine(r.out), "signature: valid (" + kTestPub + ")") << r.out;
  r = RunToolLine({"inspect", manifest, "--version", "9", "--public-key", kOtherPub, "--json"});
  EXPECT_NE(r.out.find(",\"signature\":\"invalid\"}"), std::string::npos) << r.out;
  // Without a key an unsigned build says nothing about signatures.
  EXPECT_EQ(SignatureLine(RunToolLine({"inspect", manifest, "--version", "9"}).out), "");
}

// install with a key refuses what a signed library would refuse, and carries fileinfo.sig into the
// store; status reports each package's signature.
TEST(ToolSignature, InstallRefusesUnsignedOrBadlySignedPackagesAndStatusReportsThem) {
  const std::string store = test::ScratchFolder("signed-store");
  test::RemoveOnExit cleanupStore{store};
  auto install = [&](const Package& p, std::uint32_t version, const std::string& pub) {
    return RunToolLine({"install", p.folder, "--version", std::to_string(version), "--origin", "33", "--store",
                        store, "--public-key", pub});
  };
  Package unsigned_;
  ASSERT_EQ(RunToolLine({"pack", unsigned_.folder, "--version", "5"}).code, 0);
  Package good;
  ASSERT_EQ(RunToolLine({"pack", good.folder, "--version", "6", "--sign", kTestKey}).code, 0);

  const struct {
    const Package& package;
    std::uint32_t version;
    const std::string& pub;
    const char* why;
  } refused[] = {{unsigned_, 5, kTestPub, "fileinfo.sig is missing"},
                 {good, 6, kOtherPub, "does not verify under the public key"}};
  for (const auto& c : refused) {
    const auto r = install(c.package, c.version, c.pub);
    EXPECT_EQ(r.code, 1) << c.why;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(QueryFileSize(store + std::to_string(c.version) + "/fileinfo.dat"), kFileNotFound) << c.why;
  }
  const auto r = install(good, 6, kTestPub);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(SignatureLine(r.out), "signature: valid (" + kTestPub + ")");
  EXPECT_EQ(test::ReadFileBytes(store + "6/fileinfo.sig"), test::ReadFileBytes(good.sig()));
  // Without a key the unsigned package installs as before.
  ASSERT_EQ(RunToolLine({"install", unsigned_.folder, "--version", "5", "--origin", "33", "--store", store}).code, 0);

  const auto status = RunToolLine({"status", "--store", store, "--public-key", kTestPub});
  EXPECT_NE(status.out.find("package 5 (configured): fails: fileinfo.sig is missing (signature missing)\n"), std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find("package 6: passes (signature valid)\n"), std::string::npos) << status.out;
  const auto json = RunToolLine({"status", "--store", store, "--public-key", kTestPub, "--json"});
  EXPECT_NE(json.out.find("\"passed\":true,\"result\":\"passes\",\"signature\":\"valid\"}"), std::string::npos)
      << json.out;
  EXPECT_EQ(RunToolLine({"status", "--store", store}).out.find("signature"), std::string::npos);
}

TEST(ToolSignature, PublicKeyFilesOtherThanAP256PublicKeyAreRefused) {
  const std::string good = ReadText(kTestPub);
  std::string damaged = good;
  damaged[40] = '!';
  std::string cut = good;
  cut.erase(cut.find("\n-----END") - 4, 4);
  const struct {
    const char* what;
    std::string text;
  } cases[] = {{"private key", ReadText(kTestKey)}, {"bad base64", damaged}, {"short", cut}, {"two keys", good + good}};
  for (const auto& c : cases) {
    PackagePublicKey key{};
    std::string error;
    EXPECT_FALSE(tool::ParsePublicKeyPem(c.text, key, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  const auto r = RunToolLine({"verify", "/nonexistent/", "--version", "1", "--public-key", kTestKey});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--public-key"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zx
