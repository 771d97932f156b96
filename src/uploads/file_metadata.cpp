/*
 * Describes files for staging by name, MIME type, size and SHA-256, leaving the upload token for
 * the caller to fill in. One blocking function checks, opens and hashes a file, and a small job
 * object carries it to the blocking pool while the calling task waits. Bytes already in memory go
 * through the same digest helpers in a single step. Errors travel as failed results, and standard
 * exceptions from the job or the waiting task are turned into such results too.
 */
#include "uploads/file_metadata.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "common/text.h"
#include "desktop_lifecycle/utf8.h"
#include "uploads/blocking_job.h"
#include "uploads/open_file.h"

namespace tavelo::uploads {

namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

Digest new_digest() {
  Digest ctx(EVP_MD_CTX_new());
  // A context that could not be initialised is dropped here, so callers need to test only for
  // null.
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
  return ctx;
}

// Finalising ends the digest, so the context must not be updated afterwards. The buffer has room
// for the largest digest, and only the reported length is encoded: for SHA-256, 32 bytes as 64
// digits.
std::string finish_hex(EVP_MD_CTX* ctx) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, out.data(), &length);
  return hex_lower(std::span(out.data(), length));
}

}  // namespace

OrderedJson to_json(const FileMetadata& metadata) {
  OrderedJson out = OrderedJson::object();
  out["uploadToken"] = metadata.upload_token;
  out["fileName"] = metadata.file_name;
  out["contentType"] = metadata.content_type;
  out["sizeBytes"] = metadata.size_bytes;
  out["sha256"] = metadata.sha256;
  return out;
}

std::string content_type_for_path(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".pdf" stays generic, while
  // "scan.final.PDF" is cut at its last dot and matches "pdf" after lowering.
  if (dot == std::string::npos || dot == 0) return "application/octet-stream";
  std::string extension = name.substr(dot + 1);
  if (!desktop_lifecycle::is_valid_utf8(extension)) return "application/octet-stream";
  extension = lower_ascii(extension);
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"png", "image/png"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"heic", "image/heic"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},
      {"webm", "video/webm"},
      {"pdf", "application/pdf"},
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"csv", "text/csv"},
      {"txt", "text/plain"},
      {"rtf", "application/rtf"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (extension == ext) return std::string(type);
  }
  return "application/octet-stream";
}

std::string display_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !desktop_lifecycle::is_valid_utf8(name)) return "upload";
  return name;
}

std::string sha256_hex(std::string_view bytes) {
  auto ctx = new_digest();
  if (!ctx) return {};
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finish_hex(ctx.get());
}

Result<FileMetadata> read_file_metadata(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return fail(std::string("Datei konnte nicht gelesen werden: ") + std::strerror(errno));
  }
  // Directories and devices are refused before the open, with a message of their own.
  if (!S_ISREG(status.st_mode)) return fail("Der ausgewählte Pfad ist keine Datei.");
  auto opened = open_regular_file(path);
  if (!opened) return opened.failure();
  OpenFile file = std::move(opened).value();

  auto ctx = new_digest();
  if (!ctx) return fail("Datei konnte nicht gelesen werden: SHA-256 is not available");
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
    if (got < 0) {
      // A signal can interrupt the read before any data arrives. Nothing was consumed, so the loop
      // simply repeats it.
      if (errno == EINTR) continue;
      return fail(std::string("Datei konnte nicht gelesen werden: ") + std::strerror(errno));
    }
    if (got == 0) break;
    EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(got));
  }
  FileMetadata metadata;
  metadata.file_name = display_file_name(path);
  metadata.content_type = content_type_for_path(path);
  metadata.size_bytes = file.size();
  metadata.sha256 = finish_hex(ctx.get());
  return metadata;
}

namespace {

// `run_guarded` calls the job itself and, if an exception escapes, `failed`; both must therefore
// return the same type.
struct MetadataJob {
  std::filesystem::path path;
  // The pool needs a default-constructible result.
  std::optional<Result<FileMetadata>> operator()() const { return read_file_metadata(path); }
  static std::optional<Result<FileMetadata>> failed(const std::string& description) {
    return fail("Dateiprüfung wurde abgebrochen: " + description);
  }
};

}  // namespace

async::Task<Result<FileMetadata>> pending_file_metadata(async::Runtime& runtime,
                                                        std::filesystem::path path) {
  try {
    MetadataJob job{std::move(path)};
    auto done = co_await on_blocking_pool(runtime, std::move(job));
    // Both ways out of the job fill the optional, so it can be dereferenced without a test.
    co_return std::move(*done);
  } catch (const std::exception& e) {
    co_return fail(std::string("Dateiprüfung wurde abgebrochen: ") + e.what());
  }
}

}  // namespace tavelo::uploads
