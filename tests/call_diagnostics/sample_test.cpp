/*
 * Tests how a Sample is read from JSON and written back. Both the object and the array form go
 * through json::read, and to_json always yields the object form, which makes the two comparable.
 * Limits on the values are not tested here, only field names, types and widths.
 */
#include "call_diagnostics/sample.h"

#include <gtest/gtest.h>

namespace tavelo::call_diagnostics {
namespace {

Json full_sample() {
  return Json{{"sequence", 1},          {"offerHash", ""},           {"incomingUi", false},
              {"mediaConnected", true}, {"liveTracks", 2},           {"openPeers", 1},
              {"statsErrors", 0},       {"audioSentBytes", 10},      {"audioReceivedBytes", 20},
              {"videoSentFrames", 30},  {"videoReceivedFrames", 40}, {"remoteWidth", 640},
              {"remoteHeight", 480}};
}

TEST(SampleReading, ReadsAllThirteenKeysOrTheArrayInTableOrder) {
  // The array has no names, so this order is part of the format. The counters all differ, which
  // exposes two that change places.
  const Json array{1, "", false, true, 2, 1, 0, 10, 20, 30, 40, 640, 480};
  for (const auto& value : {full_sample(), array}) {
    auto sample = json::read<Sample>(value);
    ASSERT_TRUE(sample.ok()) << sample.error();
    EXPECT_EQ(to_json(*sample), full_sample());
  }
}

TEST(SampleReading, RefusesExtraMissingAndOutOfWidthValues) {
  auto with = [](const char* key, Json value) {
    Json sample = full_sample();
    sample[key] = std::move(value);
    return sample;
  };
  Json missing = full_sample();
  missing.erase("remoteHeight");
  // 4294967296 is 2^32, one more than a u32 holds. A number is not taken as a boolean, nor null as
  // an empty string.
  const std::pair<Json, std::string> cases[] = {
      {with("extra", 1), "unknown field `extra`, expected one of `sequence`, `offerHash`, "},
      {missing, "missing field `remoteHeight`"},
      {with("sequence", 4294967296ull), "invalid value: integer `4294967296`, expected u32"},
      {with("liveTracks", -1), "invalid value: integer `-1`, expected u32"},
      {with("audioSentBytes", 1.5), "invalid type: floating point `1.5`, expected u64"},
      {with("incomingUi", 1), "invalid type: integer `1`, expected a boolean"},
      {with("offerHash", nullptr), "invalid type: null, expected a string"},
      {Json::array({1, ""}), "invalid length 2, expected struct Sample with 13 elements"},
      {Json("x"), "invalid type: string \"x\", expected struct Sample"},
  };
  for (const auto& [value, error] : cases) {
    // Only the start of the message is compared, because the unknown field error goes on to list
    // the remaining field names.
    auto sample = json::read<Sample>(value);
    ASSERT_FALSE(sample.ok()) << value;
    EXPECT_EQ(sample.error().substr(0, error.size()), error) << value;
  }
  EXPECT_TRUE(json::read<Sample>(with("audioSentBytes", 18446744073709551615ull)).ok())
      << "large counters are fine";
}

}  // namespace
}  // namespace tavelo::call_diagnostics
