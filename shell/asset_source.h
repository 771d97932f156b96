#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelo::shell {

// One asset as the app scheme serves it.
struct Asset {
  std::string mime;   // e.g. "text/html; charset=utf-8"
  std::string bytes;  // the body, uncompressed
  // Headers the asset wants (for example the content security policy). Qt 6.4's scheme jobs
  // cannot send response headers, so the front end also carries its policy in the document.
  std::vector<std::pair<std::string, std::string>> headers;
};

// Where the app scheme's files come from: the placeholder page until the front end's embedded
// asset table replaces it. Any thread.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // `path` is the URL path, always starting with "/"; "/" itself is looked up as given.
  [[nodiscard]] virtual std::optional<Asset> lookup(std::string_view path) const = 0;
};

// A small page of the shell's own, served until the front end lands.
[[nodiscard]] std::unique_ptr<AssetSource> make_placeholder_assets();

}  // namespace tavelo::shell
