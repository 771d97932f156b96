#pragma once

#include <string>
#include <string_view>

namespace tavelo::auth {

// Unpadded base64url of raw bytes.
[[nodiscard]] std::string base64url_encode(std::string_view bytes);

// The S256 code challenge: unpadded base64url of the SHA-256 of the verifier's ASCII bytes.
[[nodiscard]] std::string code_challenge(std::string_view verifier);

}  // namespace tavelo::auth
