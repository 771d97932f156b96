/*
 * Converts between RFC 3339 text and an instant of whole seconds since 1970-01-01 UTC plus
 * nanoseconds. Parsing moves one position through the text from left to right, checks the ranges
 * once everything is read, and takes the zone offset out. Formatting goes the other way and writes
 * UTC, so the original offset and the original number of fraction digits are not kept.
 */
#include "timestamp.h"

#include <chrono>
#include <cstdio>

namespace tavelo::automation_protocol {
namespace {

constexpr std::int64_t seconds_per_day = 86'400;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly `count` digits at `position`; advances past them.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t count) {
  // The position never passes the end of the text, so this subtraction can't wrap.
  if (text.size() - position < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[position + i];
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  position += count;
  return value;
}

// Advances only on a match, which lets callers try alternatives one after another at the same
// position.
bool literal(std::string_view text, std::size_t& position, char expected) {
  if (position >= text.size() || text[position] != expected) return false;
  ++position;
  return true;
}

// Plain division rounds towards zero, which would put times before 1970 on the wrong day. For -1
// second, -1 / 86400 is 0 with a remainder, so the result becomes day -1.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

std::optional<Instant> parse_timestamp(std::string_view text) noexcept {
  std::size_t at = 0;
  const auto year = digits(text, at, 4);
  if (!year || !literal(text, at, '-')) return std::nullopt;
  const auto month = digits(text, at, 2);
  if (!month || !literal(text, at, '-')) return std::nullopt;
  const auto day = digits(text, at, 2);
  if (!day) return std::nullopt;
  // RFC 3339 lets the separator and the zone letter be lower case.
  if (!literal(text, at, 'T') && !literal(text, at, 't')) return std::nullopt;
  const auto hour = digits(text, at, 2);
  if (!hour || !literal(text, at, ':')) return std::nullopt;
  const auto minute = digits(text, at, 2);
  if (!minute || !literal(text, at, ':')) return std::nullopt;
  const auto second = digits(text, at, 2);
  if (!second) return std::nullopt;

  std::uint32_t nanoseconds = 0;
  if (literal(text, at, '.')) {
    std::size_t fraction_digits = 0;
    while (at < text.size() && is_digit(text[at])) {
      // Digits beyond nanoseconds are checked but cut off.
      if (fraction_digits < 9)
        nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(text[at] - '0');
      ++fraction_digits;
      ++at;
    }
    // A point must be followed by at least one digit.
    if (fraction_digits == 0) return std::nullopt;
    // Scales short fractions up to nanoseconds: .5 is read as 5 and multiplied by ten eight times,
    // giving 500000000.
    for (std::size_t i = fraction_digits; i < 9; ++i) nanoseconds *= 10;
  }

  int offset_minutes = 0;
  if (!literal(text, at, 'Z') && !literal(text, at, 'z')) {
    int sign = 0;
    if (literal(text, at, '+')) {
      sign = 1;
    } else if (literal(text, at, '-')) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    const auto offset_hour = digits(text, at, 2);
    if (!offset_hour || !literal(text, at, ':')) return std::nullopt;
    const auto offset_minute = digits(text, at, 2);
    if (!offset_minute || *offset_hour > 23 || *offset_minute > 59) return std::nullopt;
    // Held as signed minutes: +02:30 gives 150 and -02:30 gives -150. An offset of -00:00 is
    // accepted and counts as zero.
    offset_minutes = sign * (*offset_hour * 60 + *offset_minute);
  }
  // Refuses trailing text, including white space.
  if (at != text.size()) return std::nullopt;

  const std::chrono::year_month_day date{std::chrono::year{*year},
                                         std::chrono::month{static_cast<unsigned>(*month)},
                                         std::chrono::day{static_cast<unsigned>(*day)}};
  // The calendar check refuses dates such as 30 February. Second 60 is let through for leap
  // seconds in any minute and comes out as the first second of the next one, so 23:59:60 equals
  // 00:00:00 on the following day.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  // Local time minus offset is UTC: 1970-01-01T02:00:00+02:00 gives 7200 - 7200 = 0.
  const std::int64_t seconds = days * seconds_per_day + *hour * 3600 + *minute * 60 + *second -
                               static_cast<std::int64_t>(offset_minutes) * 60;
  return Instant{seconds, nanoseconds};
}

// Gives nothing when the UTC year would not fit four digits. Parsed input can lead there:
// 0000-01-01T00:00:00+01:00 falls on the day before the first one allowed.
std::optional<std::string> format_utc(Instant instant) {
  const std::int64_t days = floor_div(instant.seconds, seconds_per_day);
  // 0000-01-01 and 9999-12-31 as days since the epoch.
  if (days < -719'528 || days > 2'932'896) return std::nullopt;
  // Because the days were rounded down, this lies between 0 and 86399 even for negative instants;
  // -1 second gives 86399, that is 23:59:59.
  const std::int64_t second_of_day = instant.seconds - days * seconds_per_day;
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{static_cast<int>(days)}}};
  const int year = static_cast<int>(date.year());

  char text[48];
  int written = std::snprintf(
      text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", year, static_cast<unsigned>(date.month()),
      static_cast<unsigned>(date.day()), static_cast<int>(second_of_day / 3600),
      static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60));
  std::string result(text, static_cast<std::size_t>(written));
  const std::uint32_t ns = instant.nanoseconds;
  // Uses the shortest of three, six or nine digits that loses nothing: 500000000 gives .500, 1000
  // gives .000001 and 1500 gives .000001500. A zero fraction is left out altogether.
  if (ns != 0) {
    if (ns % 1'000'000 == 0) {
      written = std::snprintf(text, sizeof text, ".%03u", ns / 1'000'000);
    } else if (ns % 1'000 == 0) {
      written = std::snprintf(text, sizeof text, ".%06u", ns / 1'000);
    } else {
      written = std::snprintf(text, sizeof text, ".%09u", ns);
    }
    result.append(text, static_cast<std::size_t>(written));
  }
  result += "+00:00";
  return result;
}

}  // namespace tavelo::automation_protocol
