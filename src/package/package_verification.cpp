#include "package_verification.h"

#include <utility>

#include "ascii_case.h"
#include "byte_order.h"
#include "file_facts.h"
#include "kernel_locations.h"
#include "pe_version.h"

namespace zx {
namespace {

// COM and LPT take one digit; the superscripts one, two and three count too, in whatever code
// page bytes they came.
bool IsDeviceDigit(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'\u00B9' || c == u'\u00B2' || c == u'\u00B3'; }

char16_t AsciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool EqualIgnoringAsciiCase(std::u16string_view text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != AsciiUpper(char16_t(ascii[i]))) return false;
  }
  return true;
}

}  // namespace

ManifestKey MakePackageKey(const std::array<std::uint8_t, 16>& constant, std::uint32_t version) {
  constexpr std::size_t kConstantBytes = 12;  // the last word of the key is the package's version
  ManifestKey key{};
  for (std::size_t i = 0; i < kConstantBytes; ++i) key[i] = constant[i];
  store32_le(key.data() + kConstantBytes, version);
  return key;
}

bool IsReservedDeviceName(std::u16string_view element) {
  // Windows drops trailing dots and spaces, then takes the part before the first dot, without
  // its trailing spaces, as the device name.
  const std::size_t last = element.find_last_not_of(u". ");
  if (last == std::u16string_view::npos) return false;
  std::u16string_view name = element.substr(0, last + 1);
  name = name.substr(0, name.find(u'.'));
  const std::size_t end = name.find_last_not_of(u' ');
  name = end == std::u16string_view::npos ? std::u16string_view() : name.substr(0, end + 1);

  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (EqualIgnoringAsciiCase(name, device)) return true;
  }
  return name.size() == 4 && (EqualIgnoringAsciiCase(name.substr(0, 3), "COM") ||
                              EqualIgnoringAsciiCase(name.substr(0, 3), "LPT")) &&
         IsDeviceDigit(name[3]);
}

bool IsSafeEntryName(std::string_view name, const AnsiCodePage& codePage) {
  const LeadByteRule lead = codePage.isLeadByte;
  if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
  // ':' covers drive letters and alternate data streams alike. A zero byte ends the name for
  // Windows wherever it stands, so it is looked for byte by byte.
  if (FindCharacter(name, ':', 0, lead) != std::string_view::npos || name.find('\0') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = FindSeparator(name, start, lead);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view element = name.substr(start, end - start);
    // Opening a device can block for good, and a folder named after one is a device too.
    if (element == ".." || IsReservedDeviceName(ToUtf16(element, codePage))) return false;
    start = end + 1;
  }
  return true;
}

bool IsKernelEntryName(std::string_view name) { return EqualIgnoringAsciiCase(name, kKernelFileName); }

PackageVerdict VerifyPackageFolder(const std::string& folder, std::uint32_t version, bool reject,
                                   const std::array<std::uint8_t, 16>& keyConstant, FilePins* pins,
                                   const PackageSigning* signing) {
  PackageVerdict verdict;
  auto fail = [&verdict, pins](PackageCheck check, std::size_t entry = 0) {
    if (pins != nullptr) pins->Release();
    verdict.check = check;
    verdict.entry = entry;
    return std::move(verdict);
  };

  const ManifestKey key = MakePackageKey(keyConstant, version);
  std::vector<std::uint8_t> manifestFile;
  if (!ReadPackageManifest(folder + kManifestFileName, key, verdict.manifest, &verdict.manifestFailure,
                           signing ? &manifestFile : nullptr)) {
    verdict.held = verdict.manifestFailure.held;
    return fail(PackageCheck::Manifest);
  }
  const AnsiCodePage codePage = ProcessCodePage();
  if (verdict.manifest.packageVersion != version) return fail(PackageCheck::PackageVersion);
  if (reject) return fail(PackageCheck::Rejected);

  // Every name before any file, so that nothing is opened for a manifest that names a device or a
  // path outside the folder anywhere in its list.
  const std::vector<ManifestEntry>& entries = verdict.manifest.entries;
  bool listsKernel = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsSafeEntryName(entries[i].name, codePage)) return fail(PackageCheck::EntryName, i);
    if (!listsKernel && IsKernelEntryName(entries[i].name)) {
      listsKernel = true;
      verdict.kernelEntry = i;
    }
  }
  // The kernel is the file that will be loaded: a manifest that does not list it would vouch for
  // nothing that runs.
  if (!listsKernel) return fail(PackageCheck::KernelNotListed);

  // Signed builds: the manifest's exact bytes, as read above, and the folder's version must carry
  // the signature of the build's key.
  if (signing) {
    verdict.signature = CheckPackageSignature(*signing, folder, version, manifestFile);
    if (verdict.signature != SignatureState::Valid) return fail(PackageCheck::Signature);
  }

  // The manifest is accepted. Checks of the manifest as a whole go above this line: no listed
  // file has been opened yet.

  // Cheap checks first: the version resource, the size, and only then the full read. Each file is
  // opened once, by its pin where there is one, and every fact is read through that one handle,
  // so that what is judged is the very file that is held.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ManifestEntry& entry = entries[i];
    OpenedFile opened;  // the file's own open when nothing pins it
    FileHandle file = nullptr;
    if (pins != nullptr) {
      if (!pins->Pin(folder, entry.name)) {
        verdict.held = pins->held();
        return fail(PackageCheck::Open, i);
      }
      file = pins->file(pins->size() - 1);
    } else {
      opened = OpenForFacts(folder + entry.name);
      file = opened.get();
    }
    const std::uint64_t size = file != nullptr ? QueryOpenFileSize(file) : kFileNotFound;
    FileVersion fileVersion;
    if (!ReadOpenFileVersion(file, size, fileVersion)) return fail(PackageCheck::FileVersion, i);
    if (std::uint32_t{fileVersion.build} != entry.version) return fail(PackageCheck::VersionWord, i);
    if ((size >> 32) != 0 || std::uint32_t(size) != entry.size) return fail(PackageCheck::Size, i);
    if (!OpenFileDigestMatches(file, entry.digest)) return fail(PackageCheck::Digest, i);
  }
  return verdict;
}

PackageVerdict VerifyKernelPackage(std::string_view storeDir, std::uint32_t version, bool reject,
                                   const std::array<std::uint8_t, 16>& keyConstant, FilePins* pins,
                                   const PackageSigning* signing) {
  return VerifyPackageFolder(PackageFolder(storeDir, version), version, reject, keyConstant, pins, signing);
}

}  // namespace zx
