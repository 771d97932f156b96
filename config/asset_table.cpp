/*
 * Looks up embedded files by request path and unpacks them. A lookup yields an entry that still
 * points at compressed bytes; decompress then turns it into the bytes to serve, treating any
 * difference from the recorded size as an error. The page policy is built from the same table's
 * script hashes.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "config/content_security_policy.h"

namespace tavelo::config {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<AssetEntry> find_asset(const AssetTable& table, std::string_view path) {
  // Binary search relies on byte-wise path order; an entry out of place could be missed.
  // lower_bound may also stop at a later path, hence the equality test.
  const auto it = std::lower_bound(
      table.entries.begin(), table.entries.end(), path,
      [](const AssetEntry& entry, std::string_view wanted) { return entry.path < wanted; });
  if (it == table.entries.end() || it->path != path) return std::nullopt;
  return *it;
}

std::optional<AssetEntry> find_asset(std::string_view path) {
  return find_asset(embedded_assets(), path);
}

Result<std::vector<std::uint8_t>> decompress(const AssetEntry& entry) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return fail("Could not start the brotli decoder.");

  // The expected size bounds the output, so a damaged stream cannot grow it without limit.
  std::vector<std::uint8_t> out(entry.size);
  // The whole stream is offered at once, so a decoder asking for more input means it is cut short.
  std::size_t available_in = entry.compressed.size();
  const std::uint8_t* next_in = entry.compressed.data();
  std::size_t available_out = out.size();
  std::uint8_t* next_out = out.data();
  std::uint8_t overflow = 0;
  for (;;) {
    const auto status = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    if (status == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && available_out == 0 &&
        next_out != &overflow + 1) {
      // Room for one more byte tells a longer stream from one that ends exactly here.
      next_out = &overflow;
      available_out = 1;
      continue;
    }
    return fail("The embedded asset " + std::string(entry.path) +
                " is damaged or longer than recorded.");
  }
  // With 100 bytes recorded, a stream of 90 leaves available_out at 10; bytes after the stream's
  // end leave available_in above zero.
  if (next_out == &overflow + 1 || available_out != 0 || available_in != 0) {
    return fail("The embedded asset " + std::string(entry.path) + " has the wrong length.");
  }
  return out;
}

// An exact comparison: a type with a charset parameter would not count as HTML.
bool is_html(const AssetEntry& entry) { return entry.mime_type == "text/html"; }

std::string html_policy(const DeploymentSettings& settings) {
  const auto& hashes = embedded_assets().script_hashes;
  const std::vector<std::string> owned(hashes.begin(), hashes.end());
  return html_policy(settings, owned);
}

}  // namespace tavelo::config
