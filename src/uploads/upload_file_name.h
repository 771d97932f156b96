#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavelo::uploads {

inline constexpr std::size_t kMaxUploadFileNameLength = 160;

// Keeps ASCII letters, digits, ".", "_" and "-" (at most 160 of them); the fallback when
// nothing is left.
[[nodiscard]] std::string sanitize_upload_file_name(std::string_view proposed,
                                                    std::string_view fallback);

// The extension a pasted medium's name gets from its (trimmed, lower-cased) type.
[[nodiscard]] std::optional<std::string_view> media_extension_for_content_type(
    std::string_view content_type);

// The staged name of a pasted medium: the sanitised name's stem, a dot and the extension.
[[nodiscard]] std::string staged_media_file_name(std::string_view proposed,
                                                 std::string_view extension);

}  // namespace tavelo::uploads
