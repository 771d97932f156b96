#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace tavelo::url::detail {

// Host of a special URL: domain (ASCII only), IPv4 or [IPv6], serialised.
Result<std::string> parse_special_host(std::string_view input);

// Host of a non-special URL: [IPv6] or an opaque host, percent-encoded.
Result<std::string> parse_opaque_host(std::string_view input);

}  // namespace tavelo::url::detail
