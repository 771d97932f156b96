#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace tavelo::url {

// A request path as a lenient server would route it: escapes of unreserved characters
// decoded, and every spelling refused that servers resolve differently (dot or empty
// segments, ";" parameters written or encoded, an encoded "/" or "\", an encoded control
// character, text outside ASCII written or encoded, a stray "%").
// Escapes are decoded once, as servers do.
// Path allow-lists compare these segments, so no other spelling of a refused endpoint passes.
struct RoutedPath {
  std::vector<std::string> segments;  // decoded, never empty, "." or ".."
  bool trailing_slash = false;        // the path ended in "/" (dropped from `segments`)
};

// `path` starts with "/" and holds no query or fragment.
[[nodiscard]] Result<RoutedPath> routed_path(std::string_view path);

// The part before the first "?" or "#": what a server routes.
[[nodiscard]] std::string_view path_before_query(std::string_view target);

}  // namespace tavelo::url
