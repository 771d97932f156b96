/*
 * Checks that parse_timestamp accepts only a full date and time with an offset, and that
 * format_utc writes the instant back in UTC. Most cases go through both by way of in_utc, whose
 * result also tells a text that could not be parsed from an instant that could not be written. The
 * last test compares parsed instants directly, without formatting them.
 */
#include "timestamp.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelo::automation_protocol {
namespace {

std::string in_utc(std::string_view text) {
  const auto instant = parse_timestamp(text);
  if (!instant) return "unparsed";
  // Parsing can succeed where writing fails: 0000-01-01T00:30 at +01:00 is a valid instant, but in
  // UTC it falls in the year before 0000.
  return format_utc(*instant).value_or("unwritable");
}

// The offset is subtracted: 09:30 at +02:00 becomes 07:30, and 23:30 at -01:00 moves into the next
// year. A zero fraction disappears, and others are written with 3, 6 or 9 digits, so .5 becomes
// .500. A tenth digit is not kept. Second 60 becomes the first second of the next minute.
TEST(Timestamps, RewrittenAsTheSameInstantInUtc) {
  const struct {
    const char* text;
    const char* utc;
  } cases[] = {
      {"2026-05-04T09:30:00+02:00", "2026-05-04T07:30:00+00:00"},
      {"2026-12-31T23:30:00.250-01:00", "2027-01-01T00:30:00.250+00:00"},
      {"2026-05-04T07:30:00Z", "2026-05-04T07:30:00+00:00"},
      {"2026-05-04t07:30:00z", "2026-05-04T07:30:00+00:00"},
      {"2026-05-04T07:30:00-00:00", "2026-05-04T07:30:00+00:00"},
      {"2026-05-04T07:30:00.000Z", "2026-05-04T07:30:00+00:00"},
      {"2026-05-04T07:30:00.5Z", "2026-05-04T07:30:00.500+00:00"},
      {"2026-05-04T07:30:00.000250Z", "2026-05-04T07:30:00.000250+00:00"},
      {"2026-05-04T07:30:00.000000250Z", "2026-05-04T07:30:00.000000250+00:00"},
      {"2026-05-04T07:30:00.1234567891Z", "2026-05-04T07:30:00.123456789+00:00"},
      {"2024-02-29T23:59:59+23:59", "2024-02-29T00:00:59+00:00"},
      {"2024-03-01T00:00:00-23:59", "2024-03-01T23:59:00+00:00"},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500+00:00"},
      {"2016-12-31T23:59:60Z", "2017-01-01T00:00:00+00:00"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00+00:00"},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59+00:00"},
      // Valid RFC 3339 whose UTC form would leave the four-digit years.
      {"0000-01-01T00:30:00+01:00", "unwritable"},
      {"9999-12-31T23:30:00-01:00", "unwritable"},
  };
  for (const auto& c : cases) EXPECT_EQ(in_utc(c.text), c.utc) << c.text;
}

// Fields need their full width and the calendar must agree: 2026 has no 29 February. Hour 24 and
// second 61 are out of range, though second 60 is accepted. Nothing may stand before or after the
// timestamp, not even a blank, and digits must be ASCII.
TEST(Timestamps, RefuseAnythingButAFullDateTimeWithOffset) {
  for (const char* text : {
           "2026-05-04T09:30:00",
           "2026-05-04",
           "2026-05-04T09:30:00+02:00 ",
           " 2026-05-04T09:30:00Z",
           "2026-05-04T09:30:00Zx",
           "2026-05-04 09:30:00Z",
           "2026-05-04T09:30Z",
           "2026-05-04T09:30:00.Z",
           "2026-05-04T09:30:00+0200",
           "2026-05-04T09:30:00+02",
           "2026-05-04T09:30:00+24:00",
           "2026-05-04T09:30:00+02:60",
           "2026-02-29T09:30:00Z",
           "2026-04-31T09:30:00Z",
           "2026-13-01T09:30:00Z",
           "2026-00-01T09:30:00Z",
           "2026-05-00T09:30:00Z",
           "2026-05-04T24:00:00Z",
           "2026-05-04T09:60:00Z",
           "2026-05-04T09:30:61Z",
           "26-05-04T09:30:00Z",
           "+2026-05-04T09:30:00Z",
           "2026-5-4T09:30:00Z",
           "２０２６-05-04T09:30:00Z",
           "",
       }) {
    EXPECT_FALSE(parse_timestamp(text).has_value()) << text;
  }
}

// Equality depends on the instant and not on the offset it was written with. Order is exact to the
// nanosecond.
TEST(Timestamps, InstantsCompareAcrossOffsets) {
  EXPECT_EQ(parse_timestamp("2026-05-04T09:30:00+02:00"), parse_timestamp("2026-05-04T07:30:00Z"));
  EXPECT_LT(parse_timestamp("2026-05-04T09:30:00+02:00"),
            parse_timestamp("2026-05-04T07:30:00.000000001Z"));
}

}  // namespace
}  // namespace tavelo::automation_protocol
