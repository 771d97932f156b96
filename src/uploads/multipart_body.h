#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::uploads {

// A multipart/form-data body with one file part, and the Content-Type header that names its
// boundary.
struct MultipartBody {
  std::string content_type;
  std::string body;
};

// Fails when `content_type` is not a MIME type (type "/" subtype, optional parameters).
[[nodiscard]] Result<MultipartBody> multipart_form_file(std::string_view field_name,
                                                        std::string_view file_name,
                                                        std::string_view content_type,
                                                        std::string_view bytes,
                                                        std::string_view boundary);

// A fresh random boundary.
[[nodiscard]] std::string new_multipart_boundary();

}  // namespace tavelo::uploads
