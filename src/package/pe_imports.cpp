#include "pe_imports.h"

#include "ascii_case.h"
#include "pe_layout.h"

namespace zx {
namespace {

using pe::Bytes;
using pe::Source;

constexpr std::uint32_t kImportDescriptorBytes = 20;       // IMAGE_IMPORT_DESCRIPTOR
constexpr std::uint32_t kImportNameOffset = 12;
constexpr std::uint32_t kDelayDescriptorBytes = 32;        // ImgDelayDescr
constexpr std::uint32_t kDelayNameOffset = 4;
constexpr std::uint32_t kDelayAttributeRva = 1;            // dlattrRva: the fields are RVAs, not VAs
constexpr std::uint32_t kExportDirectoryBytes = 40;        // IMAGE_EXPORT_DIRECTORY
constexpr std::uint32_t kExportFunctionCountOffset = 20;
constexpr std::uint32_t kExportFunctionsOffset = 28;
// Bounds on what any real image holds, so that every walk is short whatever the counts claim.
constexpr std::uint32_t kMaxDescriptors = 4096;
constexpr std::uint32_t kMaxExportFunctions = 65536;       // ordinals are 16 bits wide
constexpr std::size_t kMaxNameBytes = 260;

void Add(std::vector<PeImport>& imports, std::string name, ImportKind kind) {
  // The loader adds the extension to a module name that has none.
  if (name.find('.') == std::string::npos) name += ".dll";
  for (const PeImport& known : imports) {
    if (EqualIgnoringAsciiCase(known.name, name)) return;
  }
  imports.push_back({std::move(name), kind});
}

bool ReadImportTable(const Bytes& file, const pe::Layout& layout, std::vector<PeImport>& imports) {
  std::uint32_t rva = 0, size = 0;
  if (!pe::Directory(file, layout, pe::kImportDirectory, rva, size)) return true;
  Bytes table{};
  if (!pe::MapRva(file, layout, rva, table)) return false;
  // The table ends at a descriptor without a name, as the loader reads it, whatever its size says.
  for (std::uint32_t i = 0;; ++i) {
    const std::uint64_t at = std::uint64_t{i} * kImportDescriptorBytes;
    if (i == kMaxDescriptors || !table.has(at, kImportDescriptorBytes)) return false;
    const std::uint32_t nameRva = table.u32(at + kImportNameOffset);
    if (nameRva == 0) return true;
    std::string name;
    if (!pe::ReadText(file, layout, nameRva, kMaxNameBytes, name)) return false;
    Add(imports, std::move(name), ImportKind::Import);
  }
}

bool ReadDelayTable(const Bytes& file, const pe::Layout& layout, std::vector<PeImport>& imports) {
  std::uint32_t rva = 0, size = 0;
  if (!pe::Directory(file, layout, pe::kDelayImportDirectory, rva, size)) return true;
  Bytes table{};
  if (!pe::MapRva(file, layout, rva, table)) return false;
  for (std::uint32_t i = 0;; ++i) {
    const std::uint64_t at = std::uint64_t{i} * kDelayDescriptorBytes;
    if (i == kMaxDescriptors || !table.has(at, kDelayDescriptorBytes)) return false;
    const std::uint32_t attributes = table.u32(at);
    std::uint64_t nameAt = table.u32(at + kDelayNameOffset);
    if (nameAt == 0) return true;
    // The first format, of older linkers, holds addresses in the preferred image rather than RVAs.
    if ((attributes & kDelayAttributeRva) == 0) {
      if (nameAt < layout.imageBase || nameAt - layout.imageBase > 0xFFFFFFFFu) return false;
      nameAt -= layout.imageBase;
    }
    std::string name;
    if (!pe::ReadText(file, layout, std::uint32_t(nameAt), kMaxNameBytes, name)) return false;
    Add(imports, std::move(name), ImportKind::Delay);
  }
}

// An export whose address lies inside the export directory is a forwarder, "module.name" or
// "module.#ordinal": the loader loads module by name to resolve it.
bool ReadForwarders(const Bytes& file, const pe::Layout& layout, std::vector<PeImport>& imports) {
  std::uint32_t rva = 0, size = 0;
  if (!pe::Directory(file, layout, pe::kExportDirectory, rva, size)) return true;
  Bytes directory{};
  if (!pe::MapRva(file, layout, rva, directory) || !directory.has(0, kExportDirectoryBytes)) return false;
  const std::uint32_t count = directory.u32(kExportFunctionCountOffset);
  const std::uint32_t functionsRva = directory.u32(kExportFunctionsOffset);
  if (count == 0) return true;
  if (count > kMaxExportFunctions) return false;
  Bytes functions{};
  if (!pe::MapRva(file, layout, functionsRva, functions) || !functions.has(0, std::uint64_t{count} * 4)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t target = functions.u32(std::uint64_t{i} * 4);
    if (target < rva || target - rva >= size) continue;
    std::string forward;
    if (!pe::ReadText(file, layout, target, kMaxNameBytes, forward)) return false;
    const std::size_t dot = forward.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;  // no module to load: the loader fails it
    Add(imports, forward.substr(0, dot), ImportKind::Forwarder);
  }
  return true;
}

bool ReadPeImports(Source& source, std::vector<PeImport>& imports) {
  imports.clear();
  const Bytes file{&source, 0, source.size()};
  pe::Layout layout;
  const bool read = pe::ReadLayout(file, layout) && ReadImportTable(file, layout, imports) &&
                    ReadDelayTable(file, layout, imports) && ReadForwarders(file, layout, imports) &&
                    !source.failed();
  if (!read) imports.clear();
  return read;
}

}  // namespace

bool ReadPeImports(const std::uint8_t* image, std::size_t size, std::vector<PeImport>& imports) {
  if (image == nullptr) return imports.clear(), false;
  Source source(&pe::ReadFromImage, image, size);
  return ReadPeImports(source, imports);
}

bool ReadOpenFileImports(FileHandle file, std::uint64_t size, std::vector<PeImport>& imports) {
  if (file == nullptr || size == kFileNotFound) return imports.clear(), false;
  Source source(&pe::ReadFromOpenFile, file, size);
  return ReadPeImports(source, imports);
}

}  // namespace zx
