#pragma once

#include <string>
#include <string_view>

namespace tavelo::url {

// The percent-encode sets of the URL rules, each a superset of the one before it.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

[[nodiscard]] bool in_encode_set(unsigned char c, EncodeSet set);

// Encodes every byte of `text` that lies in `set` as %XX (upper-case hex).
[[nodiscard]] std::string percent_encode(std::string_view text, EncodeSet set);

}  // namespace tavelo::url
