// Writes the seed corpus of the manifest fuzz targets into FOLDER/<target>/: valid encrypted
// manifests of several shapes at every pad count, and their plain payloads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_key.h"
#include "package_manifest.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Everything follows from the two counts, so equal arguments give equal manifests. Names alternate
// by index: three entries are zandor.dll, sub\helper1.dll and zandor.dll again, so larger shapes
// repeat a name, while size, version and digest still differ.
zx::PackageManifest Shape(std::size_t entries, std::size_t labelBytes) {
  zx::PackageManifest m;
  m.packageVersion = 123;
  m.label.assign(labelBytes, 'L');
  m.headerBlock.fill(0x42);
  for (std::size_t i = 0; i < entries; ++i) {
    zx::ManifestEntry e;
    e.name = i % 2 ? "sub\\helper" + std::to_string(i) + ".dll" : "zandor.dll";
    e.size = std::uint32_t(1000 * (i + 1));
    e.version = std::uint32_t(33 + i);
    e.digest.fill(std::uint8_t(i));
    m.entries.push_back(e);
  }
  return m;
}

bool Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus FOLDER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::filesystem::path cipher = root / "fuzz_manifest_cipher", parse = root / "fuzz_manifest_parse";
  std::filesystem::create_directories(cipher);
  std::filesystem::create_directories(parse);

  std::vector<Bytes> payloads;
  // Pairs of entry count and label length, from an empty manifest up to 40 entries.
  const std::pair<std::size_t, std::size_t> shapes[] = {{0, 0}, {1, 0}, {3, 5}, {10, 40}, {40, 3}};
  for (const auto& [entries, label] : shapes) payloads.push_back(zx::WriteManifestPayload(Shape(entries, label)));
  // A copy of the three-entry payload with a nonzero first byte, which the parse target expects to
  // yield no entries.
  Bytes otherFormat = payloads[2];
  otherFormat[0] = 1;
  payloads.push_back(otherFormat);

  int written = 0;
  bool ok = true;
  for (std::size_t s = 0; s < payloads.size(); ++s) {
    // &= does not short-circuit, so one failed write still lets the later files be tried.
    ok &= Write(parse / ("plain_" + std::to_string(s)), payloads[s]);
    ++written;
    // Ignored bytes after the entries move the payload length through every pad count.
    for (unsigned pad = 0; pad <= zx::kMaxPadCount; ++pad) {
      // Each pad count starts again from the unpadded payload, so filler doesn't pile up between
      // rounds.
      Bytes payload = payloads[s];
      while (zx::PadCountFor(payload.size()) != pad) payload.push_back(0xEE);
      // The parse target returns at once on anything above this limit, so a larger seed would
      // exercise nothing there.
      if (payload.size() + pad + zx::kManifestFramingBytes > zx::kManifestMaxBytes) continue;
      // The last argument depends only on payload and pad: payload 2 at pad 3 passes 19.
      const Bytes sealed = zx::EncryptManifest(payload, zx::fuzz::kFuzzKey, pad, std::uint32_t(s * 8 + pad));
      const std::string name = "sealed_" + std::to_string(s) + "_pad" + std::to_string(pad);
      ok &= Write(cipher / name, sealed);
      // The parse target also tries its input as an encrypted manifest, so it gets the sealed form
      // besides the plain one.
      ok &= Write(parse / name, sealed);
      written += 2;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "make_corpus: cannot write into %s\n", argv[1]);
    return 1;
  }
  std::printf("make_corpus: %d files in %s\n", written, argv[1]);
  return 0;
}
