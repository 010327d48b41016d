// kernel.ini in memory: every section read once into a map keyed by section name + key name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// Real settings files are under 1 KiB; the file is unsigned and writable by every program of the
// user, and the profile functions take seconds and hundreds of megabytes over a huge one.
inline constexpr std::uint64_t kSettingsFileMaxBytes = 64 * 1024;
// Each list (the section names, the lines of one section) is read into a buffer of this size first,
// which holds every real file's lists in one call ...
inline constexpr std::size_t kProfileListBytes = 2048;
// ... and, while the call fills it, into one twice as large, up to one that holds any list of a
// file within kSettingsFileMaxBytes: a list takes at most the file's bytes and two terminators.
inline constexpr std::size_t kProfileListMaxBytes = kSettingsFileMaxBytes + 4;

// The buffer to try after one of `bytes` came back full, 0 once kProfileListMaxBytes was tried.
std::size_t NextProfileListBytes(std::size_t bytes);
// Whether a profile list call that returned `returned` into `bytes` delivered the whole list: a
// cut list comes back as bytes - 2, and an exact fit is told apart only by a larger buffer.
bool ProfileListWhole(std::uint32_t returned, std::size_t bytes);
// Whether the profile functions keep a file of these bytes whole when they write into it. They
// stop a line at a NUL: a write then drops what follows it, a section header included. A file
// with a byte-order mark is judged on its decoded text (UTF-16 in either order, UTF-8), any other
// as ANSI bytes.
bool ProfileFunctionsKeepWhole(std::string_view bytes);

class KernelSettings {
 public:
  // Windows: reads kernel.ini of the user's kernel store, as LoadLocked does.
  bool Load();
  // Windows: LoadFrom under the settings lock of path (LockSettingsFile), let go once the file is
  // read, so that no start or tool that takes it is rewriting the file meanwhile. False, with no
  // values and not readable, when another holder keeps the lock past its wait: the file is then
  // not judged at all. A lock that cannot be had for want of access is read without, as before.
  // A path whose folder is missing reads as a missing file, without opening it.
  bool LoadLocked(const std::string& path);
  // Windows: reads the given settings file (Load uses it; tools use it to read without creating
  // folders), each list whole through buffers that grow. A missing file reads as one without
  // settings. False, with no values, when the file is there but cannot be opened, holds more than
  // kSettingsFileMaxBytes, is one the profile functions would not keep whole on a write
  // (ProfileFunctionsKeepWhole), or a list of it cannot be read whole: such a file is not judged
  // at all. The file is held open while it is read, sharing reading and writing but not deletion,
  // so that the size checked and the settings read are those of one file.
  bool LoadFrom(const std::string& path);

  // 0 when missing; otherwise the value as strtol reads it in base 10, saturating to 32 bits.
  std::int32_t GetInt(std::string_view section, std::string_view key) const;
  // Windows: sets the value in the map and writes it to the file; the map keeps it even if the write fails.
  bool SetInt(std::string_view section, std::string_view key, std::int32_t value);

  // Adds the key=value lines of one section, a list of NUL-ended lines closed by an empty one, read
  // from at most capacity bytes. The first value of a map key wins.
  void AddSectionLines(std::string_view section, const char* lines, std::size_t capacity);

  const std::string& path() const { return path_; }
  bool readable() const { return readable_; }
  const std::map<std::string, std::string>& values() const { return values_; }

  // The file's bytes at the moment the values were known to be its settings: read whole through the
  // hold of a LoadFrom that read a file, and again after each write step of this start. A write
  // step that finds these very bytes under its hold knows the settings unchanged without reading
  // them again through the profile functions. Null when not known (no file was read).
  const std::string* knownBytes() const { return bytesKnown_ ? &bytes_ : nullptr; }
  void SetKnownBytes(std::string bytes) {
    bytes_ = std::move(bytes);
    bytesKnown_ = true;
  }
  void ForgetBytes() {
    bytes_.clear();
    bytesKnown_ = false;
  }

 private:
  std::string path_;
  bool readable_ = true;
  std::map<std::string, std::string> values_;  // std::string compares as unsigned bytes
  std::string bytes_;
  bool bytesKnown_ = false;
};

// The key of values() for key in section: the two joined as they are, the one way every reader and
// writer of the map forms it.
std::string SettingsMapKey(std::string_view section, std::string_view key);

// strtol(text, nullptr, 10) clamped to the signed 32-bit range.
std::int32_t ParseSettingInt(std::string_view text);

// The entries of a profile list (NUL-ended texts closed by an empty one) within capacity bytes.
// A final text that is not ended inside the buffer is a cut fragment and is left out.
std::vector<std::string_view> ProfileListEntries(const char* list, std::size_t capacity);

}  // namespace zx
