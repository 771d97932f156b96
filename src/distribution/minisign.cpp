/*
 * Reads minisign public keys and checks update signatures with libsodium. Both inputs are Base64
 * of a whole text file whose own lines hold Base64 again, so they are decoded twice: first the
 * file, then its key or signature lines. Verification goes from format to key id, then the
 * signature over the data, then the global signature over the trusted comment. The comment is
 * handed out after both signatures have passed.
 */
#include "distribution/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace tavelo::distribution {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kSignatureBytes = 64;

bool sodium_ready() {
  // Initialised once, on first use, even with several threads. sodium_init answers 1 when the
  // library was already set up, hence the test for not negative.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
  // Four characters carry three bytes; the extra three cover a partial last group and keep the
  // buffer non-empty. Eight characters give 6 bytes in a buffer of 9.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Since `end` is passed, decoding stops at a foreign character and still reports success.
  // Comparing `end` with the end of the text is what refuses such input, line breaks included.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines without their line ends ("\n" or "\r\n"); a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A closing line end adds no line: "a\n" gives one line, while "a\n\n" gives two, the second
  // empty, which changes the counts checked below.
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decode_file(std::string_view base64_file) {
  auto bytes = from_base64(base64_file);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  const auto bad = fail("The updater's public key is not a minisign public key.");
  if (!sodium_ready()) return fail("libsodium could not be initialised.");
  auto file = decode_file(base64_file);
  if (!file) return bad;
  const auto lines = lines_of(*file);
  if (lines.size() != 2 || lines[0].substr(0, kUntrusted.size()) != kUntrusted) return bad;
  auto key_line = from_base64(lines[1]);
  // The layout is 2 algorithm bytes, 8 of key id and 32 of key, 42 in all, so the id starts at 2
  // and the key at 10. The size test comes first to keep the indexing in range.
  if (!key_line || key_line->size() != 2 + 8 + 32 || (*key_line)[0] != 'E' ||
      (*key_line)[1] != 'd') {
    return bad;
  }
  MinisignPublicKey key;
  std::copy_n(key_line->begin() + 2, 8, key.key_id.begin());
  std::copy_n(key_line->begin() + 10, 32, key.key.begin());
  return key;
}

Result<std::string> verify_minisign(const MinisignPublicKey& key,
                                    std::span<const std::uint8_t> data,
                                    std::string_view base64_signature_file) {
  const auto malformed = fail("The update signature is not a minisign signature.");
  if (!sodium_ready()) return fail("libsodium could not be initialised.");
  auto file = decode_file(base64_signature_file);
  if (!file) return malformed;
  const auto lines = lines_of(*file);
  if (lines.size() != 4 || lines[0].substr(0, kUntrusted.size()) != kUntrusted ||
      lines[2].substr(0, kTrusted.size()) != kTrusted) {
    return malformed;
  }
  auto signature_line = from_base64(lines[1]);
  auto global = from_base64(lines[3]);
  if (!signature_line || signature_line->size() != 2 + 8 + kSignatureBytes || !global ||
      global->size() != kSignatureBytes) {
    return malformed;
  }
  const std::string_view algorithm(reinterpret_cast<const char*>(signature_line->data()), 2);
  if (algorithm != "Ed" && algorithm != "ED") return malformed;
  // The id is compared first to give a clearer error; proof of origin comes from the signature
  // checks below.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature_line->begin() + 2)) {
    return fail("The update was signed with another key than the updater's.");
  }
  // Points into `signature_line`, which must stay unchanged until the last use below.
  const std::uint8_t* signature = signature_line->data() + 10;

  int verified = -1;
  if (algorithm == "ED") {
    // 64 bytes, the full BLAKE2b-512 length. A shorter output would be a different hash, not a
    // prefix of this one.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data());
  }
  if (verified != 0) return fail("The update's signature does not match its content.");

  const auto trusted = lines[2].substr(kTrusted.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // prefix: a comment of 10 characters makes 74 bytes. Including the prefix or the key id would
  // make genuine files fail.
  std::vector<std::uint8_t> covered(signature, signature + kSignatureBytes);
  covered.insert(covered.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), key.key.data()) !=
      0) {
    return fail("The update signature's trusted comment does not verify.");
  }
  // Copied, because `trusted` is a view into the local `file`.
  return std::string(trusted);
}

}  // namespace tavelo::distribution
