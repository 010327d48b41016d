// A fresh folder under the system's temporary directory for one test, removed with everything in
// it when the test ends, pass or fail.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

namespace zx::test {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::filesystem::file_time_type::clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            ("zx-pkg-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path with a trailing separator, the form package folders take.
  std::string folder() const { return root_.string() + char(std::filesystem::path::preferred_separator); }
  std::string path(std::string_view name) const { return folder() + std::string(name); }

  // Writes name (which may use '\' for subfolders) with exactly these bytes.
  std::string Write(std::string_view name, std::span<const std::uint8_t> bytes) const {
    std::string relative(name);
    for (char& c : relative) {
      if (c == '\\') c = char(std::filesystem::path::preferred_separator);
    }
    const std::filesystem::path file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file.string();
  }
  std::string Write(std::string_view name, std::string_view text) const {
    return Write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

 private:
  std::filesystem::path root_;
};

}  // namespace zx::test
