#include <windows.h>

#include <utility>

#include "ansi_text.h"
#include "file_pins.h"

namespace zx {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the volume's root ends: the separator after "C:" or after "\\server\share". The folders
// below it are held; path.size() for a path without such a folder, 0 for one of another form.
// Names are walked by character: in a double-byte code page a trail byte may be 0x5C.
std::size_t RootEnd(const std::string& path, LeadByteRule lead) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return 2;
  if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
  const std::size_t server = FindSeparator(path, 2, lead);
  if (server == std::string::npos) return path.size();
  const std::size_t share = FindSeparator(path, server + 1, lead);
  return share == std::string::npos ? path.size() : share;
}

// A sharing or lock violation: another process holds the file or folder for now.
bool HeldElsewhere(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

// Not sharing delete: renaming or deleting the folder now gets a sharing violation, and so does
// putting a junction in place of a real folder, which needs it empty. Writing is shared: Windows
// opens the folder that receives a rename for writing, so without it every rename into a held
// folder (an updater's install into the store, any program's into the user's app data) would fail
// while a start checks. A link is held itself, without following it, and shares reading only, for
// retargeting it needs it open for writing.
// Null when the open fails, as the pins' owners take it; GetLastError tells why.
OpenedFile OpenFolder(const std::string& path, bool follow, DWORD share) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE folder = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
  return OpenedFile(folder == INVALID_HANDLE_VALUE ? nullptr : folder);
}
constexpr DWORD kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kLinkSharing = FILE_SHARE_READ;

// Whether a folder that could not be opened may stay unheld. From the store down nothing may: the
// product creates those folders, and a level left unheld is one an updater could swap. Above the
// store a level that this user may not even read (a locked-down C:\Users) belongs to the system
// or another account: the user's updater cannot rename it either, and refusing would switch every
// update off on such a machine. Any other failure there, such as a sharing violation from a
// process holding the folder for renaming, refuses.
bool MayStayUnheld(bool mustOpen) { return !mustOpen && GetLastError() == ERROR_ACCESS_DENIED; }

}  // namespace

bool FilePins::Pin(const std::string& folder, const std::string& name) {
  held_ = false;
  const LeadByteRule lead = ProcessCodePage().isLeadByte;
  const std::string path = folder + name;
  // The package folder's closing separator, and the store's: the folder above the package's.
  const std::size_t packageEnd = folder.empty() ? 0 : folder.size() - 1;
  const std::size_t storeEnd = packageEnd == 0 ? std::string::npos : FindLastSeparator(folder, lead, packageEnd);
  // The first folder held is the one kHeldLevelsAboveStore levels above the store: it ends at the
  // separator found so many levels up from the store's. A path with fewer levels is held from the
  // first level below the root.
  std::size_t topEnd = storeEnd;
  for (int level = 0; level < kHeldLevelsAboveStore && topEnd != std::string::npos && topEnd != 0; ++level) {
    topEnd = FindLastSeparator(folder, lead, topEnd);
  }
  if (topEnd == std::string::npos) topEnd = 0;
  const std::size_t rootEnd = RootEnd(path, lead);
  for (std::size_t at = rootEnd < path.size() ? FindSeparator(path, CharacterEnd(path, rootEnd, lead), lead)
                                               : std::string::npos;
       at != std::string::npos; at = FindSeparator(path, at + 1, lead)) {
    if (at < topEnd) continue;
    if (!Hold(path.substr(0, at), storeEnd == std::string::npos || at >= storeEnd, at >= packageEnd)) return false;
  }

  // Read sharing only: a writer, a rename over the file or a delete now gets a sharing violation.
  const HANDLE opened =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    held_ = HeldElsewhere(GetLastError());
    return false;
  }
  OpenedFile file(opened);
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return false;
  files_.push_back(std::move(file));
  return true;
}

bool FilePins::Hold(std::string path, bool mustOpen, bool mustBeReal) {
  for (const HeldFolder& held : folders_) {
    if (held.path == path) return true;
  }
  OpenedFile folder = OpenFolder(path, false, kFolderSharing);
  if (!folder) {
    if (MayStayUnheld(mustOpen)) return true;
    held_ = HeldElsewhere(GetLastError());
    return false;
  }
  // The attributes alone: the fuller query also asks for the volume's serial number, a round trip
  // to the volume's driver per folder that nothing here uses.
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!GetFileInformationByHandleEx(folder.get(), FileAttributeTagInfo, &info, sizeof info) ||
      (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  OpenedFile target;
  if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // Installers create real folders in the package; above it a profile may be redirected, and
    // then the link is held against retargeting and the folder it leads to as a folder.
    if (mustBeReal) return false;
    OpenedFile link = OpenFolder(path, false, kLinkSharing);
    if (!link) {  // open for writing elsewhere: being retargeted
      held_ = HeldElsewhere(GetLastError());
      return false;
    }
    folder = std::move(link);
    target = OpenFolder(path, true, kFolderSharing);
    if (!target && !MayStayUnheld(mustOpen)) {
      held_ = HeldElsewhere(GetLastError());
      return false;
    }
  }
  folders_.push_back(HeldFolder{std::move(path), std::move(folder), std::move(target)});
  return true;
}

}  // namespace zx
