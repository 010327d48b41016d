// pack: writes the fileinfo.dat of a package folder, refusing anything the verification would reject.
#include <algorithm>
#include <cstdio>

#include "code_page_option.h"
#include "command_line.h"
#include "file_facts.h"
#include "file_md5.h"
#include "kernel_locations.h"
#include "manifest_cipher.h"
#include "package_libraries.h"
#include "package_listing.h"
#include "package_loads.h"
#include "package_manifest.h"
#include "package_signature.h"
#include "package_signing.h"
#include "package_verification.h"
#include "pe_imports.h"
#include "pe_version.h"
#include "report_text.h"
#include "store_files.h"
#include "store_names.h"
#include "tool.h"

namespace zx::tool {
namespace {

constexpr char kHelp[] =
    "Writes DIR/fileinfo.dat, the manifest of the kernel package of version V: every listed file\n"
    "with its size, version word and MD5. Without --files, every regular file in DIR and its\n"
    "subfolders except DIR/fileinfo.dat is listed. Names are relative to DIR and written with\n"
    "backslashes (sub\\helper.dll).\n"
    "\n"
    "Nothing is written when zandor.dll is not among the files, when a file has no version\n"
    "resource, is 4 GiB or larger, has a name the verification rejects (one no Windows client can\n"
    "open, the same name twice without regard to case, a known DLL or API-set name), when the\n"
    "listed libraries import each other in a cycle, or when the manifest would exceed 2048 bytes.\n"
    "It then lists the imports of the kernel and of each listed library it reaches, each \"in the\n"
    "package\" or \"from the host's folder or the system\".\n"
    "\n"
    "  --version V   the package version, unsigned decimal\n"
    "  --files NAME  list exactly these files, in this order\n"
    "  --key HEX32   manifest key constant (default: this build's key)\n"
    "  --sign KEY.pem  then sign it: DIR/fileinfo.sig with this private key (as the sign command)\n"
    "  --code-page N  the clients' ANSI code page (Linux): 932, 936, 949, 950 or 1250-1258;\n"
    "                names are converted to it from UTF-8 with iconv. On Windows names are in this\n"
    "                system's code page, and only that number is accepted.\n"
    "\n"
    "Names are written in the clients' ANSI code page: on Windows this system's; on Linux the one\n"
    "--code-page names, and without it any name outside ASCII is refused.\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed, 2 bad usage.\n";

// The size fileinfo.dat will have: framing and pad count around the payload.
std::size_t EncryptedBytes(std::size_t payloadBytes) {
  return payloadBytes + kManifestFramingBytes + PadCountFor(payloadBytes);
}

// The entry of one file exactly as the verification will find it, or why it cannot be listed.
bool MakeEntry(const std::string& folder, const std::string& name, ManifestEntry& entry, std::string& error) {
  const std::string path = folder + name;
  const std::uint64_t size = QueryFileSize(path);
  if (size == kFileNotFound) return error = Shown(name) + ": no such file", false;
  if ((size >> 32) != 0) return error = Shown(name) + ": " + std::to_string(size) + " bytes, 4 GiB or more", false;
  FileVersion version;
  // Through the open file, as the library reads it, whatever the path's length.
  if (!ReadPeFileVersionFromFile(path, version)) {
    return error = Shown(name) + ": no version resource, so the package could never pass verification", false;
  }
  std::uint64_t digested = 0;
  if (!ComputeFileMd5(path, entry.digest, digested)) return error = Shown(name) + ": cannot be read", false;
  // The product's own check on what was just computed: a file that changed meanwhile is caught here.
  if (digested != size || QueryFileSize(path) != size || !FileDigestMatches(path, entry.digest)) {
    return error = Shown(name) + ": changed while it was being read", false;
  }
  entry.name = name;
  entry.size = std::uint32_t(size);
  entry.version = version.build;
  return true;
}

// What the file makes the loader load, read as the library reads it.
ModuleImports ReadImports(const std::string& path) {
  ModuleImports module;
  if (const OpenedFile file = OpenForFacts(path)) {
    module.image = ReadOpenFileImports(file.get(), QueryOpenFileSize(file.get()), module.names);
  }
  return module;
}

std::size_t EntriesThatFit(const PackageManifest& manifest) {
  std::size_t payload = kManifestHeaderBytes + manifest.label.size();
  std::size_t fit = 0;
  for (const ManifestEntry& e : manifest.entries) {
    payload += kManifestEntryBytes + e.name.size();
    if (EncryptedBytes(payload) > kManifestMaxBytes) break;
    ++fit;
  }
  return fit;
}


}  // namespace

int PackCommand(const Args& args, std::ostream& out, std::ostream& err) {
  PackageArgs parsed;
  const PackageCommandUsage usage{"pack", {{"--version", "--key", "--sign", "--code-page"}, {}, true}, "package folder DIR", kHelp};
  if (const std::optional<int> done = ParsePackageArgs(args, usage, out, err, parsed)) return *done;
  const auto& [line, version, keyConstant] = parsed;
  std::string error;

  const std::string* signKey = line.value("--sign");
  // The key is checked before anything is written, so that a bad one leaves the folder as it was.
  if (signKey != nullptr && !CheckSigningKey(*signKey, error)) {
    err << "zandorex-tool pack: " << error << "; nothing written\n";
    return kExitFailed;
  }

  const std::string folder = FolderWithSeparator(line.positionals[0]);
  if (!FolderExists(folder)) {
    err << "zandorex-tool pack: " << folder << " is not a folder\n";
    return kExitFailed;
  }
  std::vector<std::string> names;
  if (line.files) {
    for (std::string name : *line.files) {
      if (!NameFromArgument(name, error)) {
        err << "zandorex-tool pack: " << error << "; nothing written\n";
        return kExitFailed;
      }
      // '/' is never the second byte of a character, so it is replaced byte by byte.
      std::replace(name.begin(), name.end(), '/', '\\');
      names.push_back(std::move(name));
    }
  } else if (!ListPackageFiles(folder, names, error)) {
    err << "zandorex-tool pack: " << error << "; nothing written\n";
    return kExitFailed;
  }

  // Every name before any file is opened: a refused name may lead outside the folder or to a device,
  // and one no Windows client can open would make every client refuse the package.
  std::size_t twin = 0;
  if (const std::size_t refused = FirstRefusedEntryName(names, ProcessCodePage(), &twin); refused < names.size()) {
    if (const char* problem = EntryNameProblem(names[refused], ProcessCodePage())) {
      err << "zandorex-tool pack: " << Shown(names[refused]) << ": the verification rejects this name (" << problem
          << "); nothing written\n";
    } else {
      err << "zandorex-tool pack: " << Shown(names[refused]) << " is listed twice (also as " << Shown(names[twin])
          << ", names match without regard to case, and Windows opens one file for both); nothing written\n";
    }
    return kExitFailed;
  }
  for (const std::string& name : names) {
    if (IsSystemLibraryName(BaseName(name, ProcessCodePage()))) {
      err << "zandorex-tool pack: " << Shown(name)
          << ": a known DLL or API-set name, which the loader takes from the system whatever the package holds, "
             "so the library would refuse the package; nothing written\n";
      return kExitFailed;
    }
  }
  if (const std::string problem = ListedNamesProblem(names); !problem.empty()) {
    err << "zandorex-tool pack: " << problem << "; nothing written\n";
    return kExitFailed;
  }
  // A package without its kernel could never pass.
  if (std::none_of(names.begin(), names.end(), [](const std::string& name) { return IsKernelEntryName(name); })) {
    err << "zandorex-tool pack: the package does not list " << kKernelFileName
        << ", the kernel it exists to deliver, so the library would never accept it; nothing written\n";
    return kExitFailed;
  }

  PackageManifest manifest;
  manifest.packageVersion = version;
  std::vector<ModuleImports> imports;
  for (const std::string& name : names) {
    ManifestEntry entry;
    if (!MakeEntry(folder, name, entry, error)) {
      err << "zandorex-tool pack: " << error << "; nothing written\n";
      return kExitFailed;
    }
    manifest.entries.push_back(std::move(entry));
    imports.push_back(ReadImports(folder + name));
  }
  const std::size_t kernelEntry = std::size_t(
      std::find_if(names.begin(), names.end(), [](const std::string& name) { return IsKernelEntryName(name); }) -
      names.begin());
  const LibraryPlan plan = PlanPackageLibraries(manifest.entries, kernelEntry, imports, ProcessCodePage());
  if (plan.hasCycle()) {
    std::string cycle;
    for (std::size_t entry : plan.cycle) cycle += (cycle.empty() ? "" : " -> ") + Shown(names[entry]);
    err << "zandorex-tool pack: the listed libraries import each other in a cycle (" << cycle
        << "), so none can be loaded first and the library would refuse the package; nothing written\n";
    return kExitFailed;
  }

  const std::vector<std::uint8_t> payload = WriteManifestPayload(manifest);
  const std::size_t bytes = EncryptedBytes(payload.size());
  if (bytes > kManifestMaxBytes) {
    err << "zandorex-tool pack: the manifest would take " << bytes << " bytes, more than " << kManifestMaxBytes
        << "; only the first " << EntriesThatFit(manifest) << " of the " << manifest.entries.size()
        << " files fit; nothing written\n";
    return kExitFailed;
  }
  const ManifestKey key = MakePackageKey(keyConstant, version);
  const std::vector<std::uint8_t> sealed = EncryptManifest(payload, key, PadCountFor(payload.size()));

  // Written beside the target and renamed over it, so a reader sees the old manifest or the new
  // one, never a part; the copy is read back with the product's reader before it replaces anything.
  const std::string target = folder + kManifestFileName;
  const std::string temp = target + kTempSuffix;
  const auto readsBack = [&](std::string& why) {
    PackageManifest check;
    if (ReadPackageManifest(temp, key, check) && check.packageVersion == version &&
        check.entries.size() == manifest.entries.size()) {
      return true;
    }
    return why = "cannot write " + temp + ": it does not read back as the manifest written", false;
  };
  if (!ReplaceFileWith(target, temp, sealed, error, readsBack)) {
    err << "zandorex-tool pack: " << error << "; nothing written\n";
    return kExitFailed;
  }

  out << "wrote " << target << ": package " << version << ", " << manifest.entries.size() << " files, "
      << sealed.size() << " bytes\n";
  for (const ManifestEntry& e : manifest.entries) {
    out << "  " << Shown(e.name) << "  size " << e.size << "  version " << e.version << "  md5 " << Hex(e.digest)
        << "\n";
  }
  WritePackageLoads(out, DescribePackageLoads(folder, manifest.entries, kernelEntry, imports, plan));
  // A signature over the old manifest no longer matches: a signed library would refuse the package
  // for it, and a reader would take it for this manifest's.
  const std::string signature = folder + kSignatureFileName;
  if (std::string failed; signKey == nullptr && PathExists(signature)) {
    if (!RemoveTree(signature, failed)) {
      err << "zandorex-tool pack: cannot remove the stale " << failed
          << ": it signs the old manifest: delete it, or sign the new one\n";
      return kExitFailed;
    }
    out << "removed " << signature << ": it signed the old manifest (pack --sign or sign signs the new one)\n";
  }
  if (signKey != nullptr && !SignPackageFolder(folder, version, *signKey, keyConstant, error)) {
    err << "zandorex-tool pack: " << error << "; the manifest is written but unsigned\n";
    return kExitFailed;
  }
  if (signKey != nullptr) out << "signed " << folder << kSignatureFileName << "\n";
  return kExitOk;
}

}  // namespace zx::tool
