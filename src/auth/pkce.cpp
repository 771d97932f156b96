/*
 * Derives the PKCE challenge by hashing the verifier and encoding the raw 32-byte digest, which
 * gives 43 characters.
 */
#include "auth/pkce.h"

#include <openssl/sha.h>

#include <cstdint>

namespace tavelo::auth {

std::string base64url_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((4 * bytes.size() + 2) / 3);
  // Reads past the end as zero, which fills up the last group.
  const auto byte = [&](std::size_t i) -> std::uint32_t {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
  };
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t chunk = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    // Leaves out characters made of filler alone: the single byte 0x4D gives (4 + 2) / 3 = 2
    // characters, "TQ".
    const std::size_t chars = std::min<std::size_t>(4, (4 * (bytes.size() - i) + 2) / 3);
    for (std::size_t k = 0; k < chars; ++k) out += kAlphabet[(chunk >> (18 - 6 * k)) & 0x3F];
  }
  return out;
}

std::string code_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

}  // namespace tavelo::auth
