#include "package_verification.h"

#include <utility>

#include "ascii_case.h"
#include "byte_order.h"
#include "file_facts.h"
#include "kernel_locations.h"
#include "pe_imports.h"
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

const char* EntryNameProblem(std::string_view name, const AnsiCodePage& codePage) {
  const LeadByteRule lead = codePage.isLeadByte;
  if (name.empty()) return "an empty name";
  if (name.front() == '\\' || name.front() == '/') return "a rooted name";
  // ':' covers drive letters and alternate data streams alike. A zero byte ends the name for
  // Windows wherever it stands, so it is looked for byte by byte.
  if (FindCharacter(name, ':', 0, lead) != std::string_view::npos) return "a drive or a stream (':')";
  if (name.find('\0') != std::string_view::npos) return "a zero byte";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = FindSeparator(name, start, lead);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view element = name.substr(start, end - start);
    if (element == "..") return "a .. element";
    // Judged on the characters the element stands for: in a double-byte code page a trail byte
    // may be 0x7C or 0x3F and stands for no '|' or '?'.
    const std::u16string characters = ToUtf16(element, codePage);
    // Opening a device can block for good, and a folder named after one is a device too.
    if (IsReservedDeviceName(characters)) return "a device name";
    for (const char16_t c : characters) {
      if (c < 0x20) return "a control character";
      // No Windows file name holds these: every client would fail to open the file.
      if (std::u16string_view(u"<>\"|?*").find(c) != std::u16string_view::npos) {
        return "a character no Windows file name holds (< > \" | ? *)";
      }
    }
    // Windows drops a trailing dot or space of every path element: the client would open another name.
    if (!characters.empty() && (characters.back() == u'.' || characters.back() == u' ')) {
      return "a path element ending in a dot or a space";
    }
    start = end + 1;
  }
  return nullptr;
}

bool IsSafeEntryName(std::string_view name, const AnsiCodePage& codePage) {
  return EntryNameProblem(name, codePage) == nullptr;
}

std::u16string FoldedEntryName(std::string_view name, const AnsiCodePage& codePage) {
  std::u16string folded = ToUtf16(name, codePage);
  for (char16_t& c : folded) {
    if (c == u'/') {
      c = u'\\';
    } else if ((c >= u'a' && c <= u'z') || (c >= u'\u00E0' && c <= u'\u00FE' && c != u'\u00F7') ||
               (c >= u'\u03B1' && c <= u'\u03C9' && c != u'\u03C2') || (c >= u'\u0430' && c <= u'\u044F')) {
      c = char16_t(c - 0x20);
    } else if (c >= u'\u0450' && c <= u'\u045F') {
      c = char16_t(c - 0x50);
    }
  }
  return folded;
}

std::size_t FirstRefusedEntryName(const std::vector<std::string>& names, const AnsiCodePage& codePage,
                                  std::size_t* twin) {
  std::vector<std::u16string> folded;
  folded.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!IsSafeEntryName(names[i], codePage)) return i;
    folded.push_back(FoldedEntryName(names[i], codePage));
    for (std::size_t j = 0; j < i; ++j) {
      if (folded[j] == folded[i]) {
        if (twin != nullptr) *twin = j;
        return i;
      }
    }
  }
  return names.size();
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
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (const ManifestEntry& entry : entries) names.push_back(entry.name);
  if (const std::size_t refused = FirstRefusedEntryName(names, codePage); refused < names.size()) {
    return fail(PackageCheck::EntryName, refused);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (IsSystemLibraryName(BaseName(entries[i].name, codePage))) return fail(PackageCheck::SystemLibrary, i);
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

  verdict.imports.resize(entries.size());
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
    // What it makes the loader load, from the same handle: a file that is no PE image is never loaded.
    verdict.imports[i].image = ReadOpenFileImports(file, size, verdict.imports[i].names);
  }
  verdict.libraries = PlanPackageLibraries(entries, verdict.kernelEntry, verdict.imports, codePage);
  // The loader cannot load such libraries leaves first, and would load one of them before what it imports.
  if (verdict.libraries.hasCycle()) return fail(PackageCheck::LibraryCycle, verdict.libraries.cycle.front());
  return verdict;
}

PackageVerdict VerifyKernelPackage(std::string_view storeDir, std::uint32_t version, bool reject,
                                   const std::array<std::uint8_t, 16>& keyConstant, FilePins* pins,
                                   const PackageSigning* signing) {
  return VerifyPackageFolder(PackageFolder(storeDir, version), version, reject, keyConstant, pins, signing);
}

}  // namespace zx
