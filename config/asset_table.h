#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/deployment_settings.h"

namespace tavelo::config {

// One embedded file: a raw brotli stream (no container or length prefix) and what it serves.
struct AssetEntry {
  std::string_view path;  // absolute request path, "/index.html"
  std::string_view mime_type;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;  // bytes once decompressed
};

struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // sorted by path
  // "'sha256-<base64>'" of each script file's served bytes.
  std::span<const std::string_view> script_hashes;
  std::span<const PageScriptHashes> page_hashes;
};

// The front end built into this program.
[[nodiscard]] const AssetTable& embedded_assets();

[[nodiscard]] std::optional<AssetEntry> find_asset(const AssetTable& table, std::string_view path);
[[nodiscard]] std::optional<AssetEntry> find_asset(std::string_view path);

// The served bytes of an entry; a stream that is damaged or of the wrong length is an error.
[[nodiscard]] Result<std::vector<std::uint8_t>> decompress(const AssetEntry& entry);

// Whether the shell attaches the page policy when serving the entry.
[[nodiscard]] bool is_html(const AssetEntry& entry);

// The policy header of an HTML page of the embedded front end: the page directives and a
// script-src of 'self' and the embedded script hashes.
[[nodiscard]] std::string html_policy(
    const DeploymentSettings& settings = default_deployment_settings());

}  // namespace tavelo::config
