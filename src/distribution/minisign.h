#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::distribution {

// An Ed25519 verification key in the minisign format.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads the Base64 of a minisign public-key file (comment line, then the key line), as the
// updater setting holds it.
[[nodiscard]] Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file);

// Checks `data` against the Base64 of a minisign signature file: the signature line ("Ed" over
// the data, or "ED" over its BLAKE2b-512 digest) must come from `key`, and the global signature
// must cover that signature and the trusted comment, so neither can be swapped. Answers the
// trusted comment, which only then may be relied on.
[[nodiscard]] Result<std::string> verify_minisign(const MinisignPublicKey& key,
                                                  std::span<const std::uint8_t> data,
                                                  std::string_view base64_signature_file);

}  // namespace tavelo::distribution
