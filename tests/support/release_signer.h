#pragma once

// Update packages and minisign signatures made the way a release is: a key made for the test,
// public-key and signature files written as the minisign tool writes them.

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo::testing {

inline std::string base64(const std::uint8_t* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
inline std::string base64(std::string_view text) {
  return base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A program this machine runs: the ELF header of the running test, then `rest`.
inline std::vector<std::uint8_t> program_package(std::string_view rest) {
  std::vector<std::uint8_t> bytes(64);
  std::ifstream("/proc/self/exe", std::ios::binary)
      .read(reinterpret_cast<char*>(bytes.data()), static_cast<long>(bytes.size()));
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// A signing key made for the test, writing public keys and signatures as minisign does.
struct TestSigner {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::array<std::uint8_t, 8> key_id{};

  TestSigner() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key.data(), secret_key.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  [[nodiscard]] std::string public_key_file() const {
    std::vector<std::uint8_t> line = {'E', 'd'};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), public_key.begin(), public_key.end());
    return base64("untrusted comment: minisign public key\n" + base64(line.data(), line.size()) +
                  "\n");
  }

  // `prehashed` signs the BLAKE2b-512 digest ("ED"), as current minisign does by default.
  [[nodiscard]] std::string sign(std::span<const std::uint8_t> data, bool prehashed = true,
                                 const std::string& trusted = "timestamp:1700000000") const {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    if (prehashed) {
      std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(),
                           secret_key.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key.data());
    }
    std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), signature.begin(), signature.end());
    std::vector<std::uint8_t> covered(signature.begin(), signature.end());
    covered.insert(covered.end(), trusted.begin(), trusted.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, covered.data(), covered.size(), secret_key.data());
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64(line.data(), line.size()) + "\ntrusted comment: " + trusted + "\n" +
                  base64(global.data(), global.size()) + "\n");
  }
};

}  // namespace tavelo::testing
