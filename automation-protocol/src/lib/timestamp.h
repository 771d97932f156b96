#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavelo::automation_protocol {

// One instant, as seconds since the Unix epoch and the nanoseconds within that second.
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  auto operator<=>(const Instant&) const = default;
};

// An RFC 3339 date-time with its offset present and nothing around it. A leap second (:60)
// counts as the first second of the next minute, as POSIX time does.
[[nodiscard]] std::optional<Instant> parse_timestamp(std::string_view text) noexcept;

// The instant in UTC with the offset written +00:00 and a fraction of 3, 6 or 9 digits only when
// it is not zero. Nothing when the UTC year falls outside 0000–9999, which RFC 3339 cannot write.
[[nodiscard]] std::optional<std::string> format_utc(Instant instant);

}  // namespace tavelo::automation_protocol
