/*
 * Builds a multipart/form-data body with a single file part, together with the request header that
 * announces its boundary. The content type is checked and the two names are escaped, since a stray
 * line break would break up the part header. File bytes are copied in unchanged and not searched
 * for the boundary, so callers need one that will not occur in them, such as the random one made
 * here.
 */
#include "uploads/multipart_body.h"

#include "auth/keyring.h"
#include "http/request.h"

namespace tavelo::uploads {

namespace {

// Quotes and line breaks in a part header's name would end the header early: they are
// percent-encoded, as browsers do.
std::string quoted_header_value(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

bool is_mime_type(std::string_view text) {
  const auto semicolon = text.find(';');
  // Without a semicolon the position is `npos` and the essence is the whole text. For
  // "audio/webm;codecs=opus" it is "audio/webm".
  const std::string_view essence = text.substr(0, semicolon);
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos || !http::is_token(essence.substr(0, slash)) ||
      !http::is_token(essence.substr(slash + 1))) {
    return false;
  }
  if (semicolon == std::string_view::npos) return true;
  // Parameters: no control characters may reach the part header.
  for (char c : text.substr(semicolon)) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && c != '\t') || byte == 127) return false;
  }
  return true;
}

}  // namespace

Result<MultipartBody> multipart_form_file(std::string_view field_name, std::string_view file_name,
                                          std::string_view content_type, std::string_view bytes,
                                          std::string_view boundary) {
  if (!is_mime_type(content_type)) return fail("the part's content type is not a MIME type");
  MultipartBody out;
  out.content_type = "multipart/form-data; boundary=" + std::string(boundary);
  std::string& body = out.body;
  body.reserve(bytes.size() + file_name.size() + content_type.size() + 2 * boundary.size() + 128);
  body += "--";
  body += boundary;
  body += "\r\nContent-Disposition: form-data; name=";
  body += quoted_header_value(field_name);
  body += "; filename=";
  body += quoted_header_value(file_name);
  body += "\r\nContent-Type: ";
  body += content_type;
  body += "\r\n\r\n";
  body += bytes;
  // This line break belongs to the delimiter, not to the file, so the content gains no extra
  // ending.
  body += "\r\n--";
  body += boundary;
  body += "--\r\n";
  return out;
}

std::string new_multipart_boundary() {
  std::string random = auth::random_url_safe(18);  // 24 characters of [A-Za-z0-9_-]
  // These characters need no quoting in the Content-Type header, and the length stays below the 70
  // that MIME allows.
  return "------------------------" + random;
}

}  // namespace tavelo::uploads
