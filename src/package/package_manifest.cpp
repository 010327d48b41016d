#include "package_manifest.h"

#include <algorithm>

#include "byte_order.h"
#include "file_facts.h"

namespace zx {

// Format byte, package version, label length, header block, entry count; and per entry its name
// length, size, version and digest. The stored layout has no padding between them.
static_assert(kManifestHeaderBytes == 1 + 4 + 4 + sizeof(Block16) + 4);
static_assert(kManifestEntryBytes == 4 + 4 + 4 + sizeof(Md5Digest));

void ParseManifestPayload(const std::uint8_t* payload, std::uint32_t length, PackageManifest& manifest,
                          const char** field) {
  const char* ignored = nullptr;
  const char*& reading = field ? *field : ignored;
  manifest.entries.clear();
  bytes_stream in(payload, length);
  std::uint8_t format = 0;
  reading = "format byte";
  in.read_byte(format);
  // Other formats count as read, without entries; nothing past the format byte is looked at.
  if (format != 0) return;

  reading = "package version";
  in.read_uint32(manifest.packageVersion);
  reading = "label";
  in.read_string(manifest.label);
  reading = "header block";
  in.read_block16(manifest.headerBlock);
  std::uint32_t count = 0;
  reading = "entry count";
  in.read_uint32(count);
  // Every entry takes at least kManifestEntryBytes, so a count beyond what is left fails below anyway;
  // reserving only what can be present keeps a hostile count from claiming gigabytes first.
  manifest.entries.reserve(std::min(count, in.remaining() / kManifestEntryBytes));
  for (std::uint32_t i = 0; i < count; ++i) {
    ManifestEntry entry;
    reading = "name";
    in.read_string(entry.name);
    reading = "size";
    in.read_uint32(entry.size);
    reading = "version";
    in.read_uint32(entry.version);
    reading = "digest";
    in.read_block16(entry.digest);
    manifest.entries.push_back(std::move(entry));
  }
}

bool ReadPackageManifest(const std::string& path, const ManifestKey& key, PackageManifest& manifest,
                         ManifestFailure* why, std::vector<std::uint8_t>* fileBytes) {
  // Never lets an exception out, not even one from copying the message.
  auto fail = [why](ManifestStep step, const char* message = "") noexcept {
    if (why) {
      why->step = step;
      try {
        why->message = message;
      } catch (...) {
        why->message.clear();
      }
    }
    return false;
  };

  manifest.entries.clear();
  ManifestStep step = ManifestStep::Open;
  try {
    std::uint8_t encrypted[kManifestMaxBytes];
    std::uint32_t got = 0;
    {
      // One open: the size and the bytes come through the handle, so that both are of one file,
      // and the file is looked up once.
      const OpenedFile file = OpenForFacts(path);
      if (!file) {
        const OpenFailure failure = LastOpenFailure();
        if (why) why->held = failure == OpenFailure::Held;
        // A missing file has no size to accept.
        return fail(failure == OpenFailure::Missing ? ManifestStep::Size : ManifestStep::Open);
      }
      const std::uint64_t size = QueryOpenFileSize(file.get());
      if ((size >> 32) != 0 || std::uint32_t(size) > kManifestMaxBytes) return fail(ManifestStep::Size);
      step = ManifestStep::Read;
      // The file may have grown since its size was taken: never more than the buffer is read. A
      // short read means end of file or an error, and the decryption then decides.
      got = std::uint32_t(ReadFileAt(file.get(), 0, encrypted, kManifestMaxBytes));
    }

    if (fileBytes) fileBytes->assign(encrypted, encrypted + got);
    step = ManifestStep::Decrypt;
    std::uint8_t payload[kManifestMaxBytes];
    std::int32_t length = std::int32_t(kManifestMaxBytes);
    if (!DecryptManifest(encrypted, std::int32_t(got), key, payload, length)) return fail(step);

    step = ManifestStep::Parse;
    ParseManifestPayload(payload, std::uint32_t(length), manifest, why ? &why->field : nullptr);
    return true;
  } catch (const std::exception& e) {
    return fail(step, e.what());
  }
}

std::vector<std::uint8_t> WriteManifestPayload(const PackageManifest& manifest) {
  std::size_t size = kManifestHeaderBytes + manifest.label.size();
  for (const ManifestEntry& entry : manifest.entries) size += kManifestEntryBytes + entry.name.size();
  std::vector<std::uint8_t> out(size);

  std::uint8_t* at = out.data();
  auto put32 = [&at](std::uint32_t v) {
    store32_le(at, v);
    at += 4;
  };
  auto putBytes = [&at](const auto& bytes) { at = std::copy(bytes.begin(), bytes.end(), at); };
  auto putString = [&](const std::string& s) {
    put32(std::uint32_t(s.size()));
    putBytes(s);
  };

  *at++ = 0;  // the format byte
  put32(manifest.packageVersion);
  putString(manifest.label);
  putBytes(manifest.headerBlock);
  put32(std::uint32_t(manifest.entries.size()));
  for (const ManifestEntry& entry : manifest.entries) {
    putString(entry.name);
    put32(entry.size);
    put32(entry.version);
    putBytes(entry.digest);
  }
  return out;
}

}  // namespace zx
