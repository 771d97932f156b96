/*
 * Reduces proposed file names to a small ASCII set and gives pasted media the extension passed in,
 * in place of the one they came with.
 */
#include "uploads/upload_file_name.h"

namespace tavelo::uploads {

namespace {

bool is_kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

constexpr std::string_view kMediaFallback = "tavelo-medium";

}  // namespace

std::string sanitize_upload_file_name(std::string_view proposed, std::string_view fallback) {
  std::string kept;
  for (char c : proposed) {
    // Only kept characters count towards the limit, so dropped ones do not shorten the name.
    if (kept.size() == kMaxUploadFileNameLength) break;
    // Bytes of multi-byte UTF-8 sequences are never ASCII, so whole characters drop.
    if (is_kept(c)) kept.push_back(c);
  }
  return kept.empty() ? std::string(fallback) : kept;
}

std::optional<std::string_view> media_extension_for_content_type(std::string_view content_type) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"image/jpeg", "jpg"},  {"image/png", "png"}, {"image/webp", "webp"},
      {"image/gif", "gif"},   {"video/mp4", "mp4"}, {"video/quicktime", "mov"},
      {"video/webm", "webm"},
  };
  // The match is exact, so a type with parameters or capitals finds nothing.
  for (const auto& [type, extension] : kTypes) {
    if (type == content_type) return extension;
  }
  return std::nullopt;
}

std::string staged_media_file_name(std::string_view proposed, std::string_view extension) {
  const std::string name = sanitize_upload_file_name(proposed, kMediaFallback);
  std::string stem;
  // These two names have no stem of their own and get the fallback.
  if (name != "." && name != "..") {
    const auto dot = name.rfind('.');
    // Only the last ending goes: "a.b.png" with "jpg" gives "a.b.jpg". A leading dot starts no
    // ending, so ".png" becomes ".png.jpg".
    stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
  }
  if (stem.empty()) stem = kMediaFallback;
  return stem + "." + std::string(extension);
}

}  // namespace tavelo::uploads
