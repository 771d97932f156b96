/*
 * Checks how raw text becomes an envelope: parse_strict_json sets which JSON is accepted at all,
 * and read_envelope turns it into a token and a Request. The first tests call the parser directly
 * to pin nesting depth, refused syntax and number kinds. The later ones read whole envelopes, many
 * of them derived from the grant_get text, and check defaults, error texts and token comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "strict_json.h"
#include "tavelo/automation_protocol/request.h"

namespace tavelo::automation_protocol {
namespace {

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// The smallest envelope these tests use, without dryRun. Tests edit it by searching for its quoted
// keys, so changing its spelling or spacing can break them.
const std::string grant_get =
    R"({"token":"secret-token-value","request":{"version":1,"requestId":"r1",)"
    R"("workspaceId":"ws_1","operation":{"type":"grantGet"}}})";

// The limit is 127 open levels, whatever their kind: an object around 127 arrays makes 128 and is
// refused.
TEST(StrictJson, NestingStopsAtTheLevelLimit) {
  EXPECT_TRUE(parse_strict_json(nested_arrays(127)).ok());
  EXPECT_FALSE(parse_strict_json(nested_arrays(128)).ok());
  EXPECT_FALSE(parse_strict_json("{\"a\":" + nested_arrays(127) + "}").ok());
  // Far deeper input is refused without exhausting the stack.
  EXPECT_FALSE(parse_strict_json(std::string(1'000'000, '[')).ok());
}

// Covers a byte order mark, repeated keys at the top and further in, text after the value, form
// feed and vertical tab as padding, and broken UTF-8. The explicit lengths keep the bytes from a
// NUL onwards, which a plain literal would drop.
TEST(StrictJson, RefusesWhatALenientReaderWouldAccept) {
  for (const std::string& text : {
           std::string("\xEF\xBB\xBF{}"),
           std::string(R"({"a":1,"a":1})"),
           std::string(R"({"a":{"b":1,"b":2}})"),
           std::string("{} {}"),
           std::string("{}\f"),
           std::string("\v{}"),
           std::string("{}\0", 3),
           std::string("{}\0{\"a\":1}", 10),
           std::string("{\"a\":\"\xC3\"}"),
           std::string("{\"a\":NaN}"),
           std::string("{\"a\":1,}"),
           std::string("{\"a\":1}//"),
           std::string(""),
       }) {
    EXPECT_FALSE(parse_strict_json(text).ok()) << text;
  }
}

// The way a number is written decides its kind: 1.0 and 1e0 are floats although their value is
// whole. 18446744073709551615 is the largest unsigned 64-bit value, and one more falls back to a
// float.
TEST(StrictJson, KeepsIntegersApartFromFloats) {
  const auto value =
      parse_strict_json(R"([1,-1,1.0,1e0,18446744073709551615,18446744073709551616])");
  ASSERT_TRUE(value.ok());
  const nlohmann::json& list = *value;
  EXPECT_TRUE(list[0].is_number_unsigned());
  EXPECT_TRUE(list[1].is_number_integer());
  EXPECT_TRUE(list[2].is_number_float());
  EXPECT_TRUE(list[3].is_number_float());
  EXPECT_TRUE(list[4].is_number_unsigned());
  EXPECT_TRUE(list[5].is_number_float());
}

TEST(EnvelopeReading, AcceptsJsonWhiteSpaceAroundTheObject) {
  for (const std::string padding : {" ", "\t", "\n", "\r", " \r\n\t "}) {
    EXPECT_TRUE(read_envelope(padding + grant_get + padding).ok());
  }
}

TEST(EnvelopeReading, DryRunDefaultsToFalseAndIsKeptWhenGiven) {
  const auto plain = read_envelope(grant_get);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->request.dry_run);
  EXPECT_EQ(plain->token, "secret-token-value");
  EXPECT_EQ(plain->request.operation.tag(), "grantGet");

  std::string dry = grant_get;
  // "version" occurs only inside the request object, so inserting before it puts dryRun in the
  // request and not beside the token.
  dry.insert(dry.find("\"version\""), "\"dryRun\":true,");
  const auto dry_run = read_envelope(dry);
  ASSERT_TRUE(dry_run.ok());
  EXPECT_TRUE(dry_run->request.dry_run);
  Request without_flag = dry_run->request;
  // With the flag reset, equality proves that dryRun changed nothing else in the request.
  without_flag.dry_run = false;
  EXPECT_EQ(without_flag, plain->request);
}

// The second envelope also puts "page" before "type", so the operation's type need not be its
// first key.
TEST(EnvelopeReading, NullAndAbsentOptionalsReadTheSame) {
  const auto with_null = read_envelope(
      R"({"token":"t","request":{"version":1,"requestId":"r1","workspaceId":"ws_1","operation":)"
      R"({"type":"filesList","folderId":null,"page":{"limit":5,"cursor":null}}}})");
  const auto absent = read_envelope(
      R"({"token":"t","request":{"version":1,"requestId":"r1","workspaceId":"ws_1","operation":)"
      R"({"page":{"limit":5},"type":"filesList"}}})");
  ASSERT_TRUE(with_null.ok());
  ASSERT_TRUE(absent.ok());
  EXPECT_EQ(with_null->request, absent->request);
  const auto& files = std::get<FilesList>(absent->request.operation.value);
  EXPECT_FALSE(files.folder_id.has_value());
  EXPECT_EQ(files.page, (Page{5, std::nullopt}));
}

// The times "a" and "b" are read without complaint. Reading checks the shape only, and timestamps
// are judged in the translation to an API call.
TEST(EnvelopeReading, DraftDefaultsFillLeftOutKeys) {
  const auto envelope = read_envelope(
      R"({"token":"t","request":{"version":1,"requestId":"r1","workspaceId":"ws_1","operation":)"
      R"({"type":"meetingSchedule","meeting":{"title":"Retro","startsAtUtc":"a","endsAtUtc":"b",)"
      R"("visibility":"invited"}}}})");
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  const MeetingDraft& draft = std::get<MeetingSchedule>(envelope->request.operation.value).meeting;
  EXPECT_EQ(
      draft,
      (MeetingDraft{
          "Retro", "", "a", "b", MeetingVisibility::invited, std::nullopt, {}, false, false}));
}

TEST(EnvelopeReading, FailureTextNeverRepeatsAValue) {
  std::string wrong = grant_get;
  // 11 is the length of "version":1 with its quotes, and 7 below is that of "token" with its
  // quotes. The first edit puts the secret where a number belongs, and the second makes a key
  // unknown.
  wrong.replace(wrong.find("\"version\":1"), 11, "\"version\":\"secret-token-value\"");
  wrong.replace(wrong.find("\"token\""), 7, "\"tokenX\"");
  // The second body is a complete envelope followed by stray text, so a parser message quoting the
  // input near the error would be caught too.
  for (const std::string& body : {wrong, grant_get + "secret-token-value"}) {
    const auto envelope = read_envelope(body);
    ASSERT_FALSE(envelope.ok());
    EXPECT_EQ(envelope.error().find("secret"), std::string::npos) << envelope.error();
  }
}

// The near misses differ in the case of the last letter or lack it, so neither a comparison
// ignoring case nor a prefix match would pass.
TEST(EnvelopeReading, TokenComparisonIsExact) {
  const auto envelope = read_envelope(grant_get);
  ASSERT_TRUE(envelope.ok());
  EXPECT_TRUE(envelope->token_matches("secret-token-value"));
  EXPECT_FALSE(envelope->token_matches("secret-token-valuE"));
  EXPECT_FALSE(envelope->token_matches("secret-token-valu"));
  EXPECT_FALSE(envelope->token_matches(""));
}

}  // namespace
}  // namespace tavelo::automation_protocol
