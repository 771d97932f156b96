/*
 * Gives a test a scratch directory that lives as long as its TempDir object, plus helpers that
 * write and read whole files byte for byte.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tavelo::testing {

// A directory directly inside the temporary directory, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(std::string_view name_prefix) {
    // The process id separates programs running at once, the counter separates objects within one:
    // prefix "kc-" in process 4242 gives kc-4242-0, then kc-4242-1.
    static std::atomic<int> counter{0};
    path_ =
        std::filesystem::temp_directory_path() /
        (std::string(name_prefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids get reused, so a run that ended without cleanup may have left files under this
    // name.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // With an error code the removal does not throw on a file system error; an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tavelo::testing
