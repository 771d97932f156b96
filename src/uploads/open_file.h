#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"

namespace tavelo::uploads {

// A regular file opened for reading; closed when dropped.
class OpenFile {
 public:
  OpenFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  ~OpenFile();

  [[nodiscard]] int fd() const { return fd_; }
  // As the open file's status gave it.
  [[nodiscard]] std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
};

// Blocking. Opens without blocking, so a FIFO or device put in a file's place cannot hang the
// caller, then requires a regular file. Fails with "Datei konnte nicht geöffnet werden: …",
// "Dateigröße konnte nicht gelesen werden: …" or "Der ausgewählte Pfad ist keine Datei.".
[[nodiscard]] Result<OpenFile> open_regular_file(const std::filesystem::path& path);

// Blocking. The whole file, refused by its size before it is read when above `max_bytes`
// (the Result then holds an empty string and `too_large` is set).
struct FileBytes {
  std::string bytes;
  bool too_large = false;
};
[[nodiscard]] Result<FileBytes> read_regular_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes);

}  // namespace tavelo::uploads
