/*
 * Converts a Sample to JSON for the recording and reads one back from JSON strictly. Reading
 * accepts an object or an array; both forms go through read_fields, which differs between them
 * only in the function that finds the value for a field index. That index ties together kFields,
 * the calls in read_fields and the array positions, so all three must keep the same order.
 */
#include "call_diagnostics/sample.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavelo::call_diagnostics {

// These entries are not in ascending order, so the key order of the recording depends on Json
// sorting its object keys.
Json to_json(const Sample& sample) {
  return Json{{"sequence", sample.sequence},
              {"offerHash", sample.offer_hash},
              {"incomingUi", sample.incoming_ui},
              {"mediaConnected", sample.media_connected},
              {"liveTracks", sample.live_tracks},
              {"openPeers", sample.open_peers},
              {"statsErrors", sample.stats_errors},
              {"audioSentBytes", sample.audio_sent_bytes},
              {"audioReceivedBytes", sample.audio_received_bytes},
              {"videoSentFrames", sample.video_sent_frames},
              {"videoReceivedFrames", sample.video_received_frames},
              {"remoteWidth", sample.remote_width},
              {"remoteHeight", sample.remote_height}};
}

}  // namespace tavelo::call_diagnostics

namespace tavelo::json {

namespace {

using call_diagnostics::Sample;

// Position matters: entry 1, "offerHash", names the value that the second next call in read_fields
// stores. A new field needs an entry here, a call at the same position there and an entry in
// to_json.
constexpr std::array<std::string_view, 13> kFields{
    "sequence",           "offerHash",       "incomingUi",          "mediaConnected",
    "liveTracks",         "openPeers",       "statsErrors",         "audioSentBytes",
    "audioReceivedBytes", "videoSentFrames", "videoReceivedFrames", "remoteWidth",
    "remoteHeight"};

std::string expected_fields() {
  std::string text;
  for (const auto field : kFields) {
    if (!text.empty()) text += ", ";
    text += "`" + std::string(field) + "`";
  }
  return text;
}

// Reads the fields in declaration order from `field(i)`; the first failure is the answer.
template <class Field>
Result<Sample> read_fields(Field field) {
  Sample sample;
  std::optional<std::string> error;
  std::size_t index = 0;
  // Reads one field into `out`, whose type selects the FromJson reader, so a uint32_t member and a
  // bool member are each read by their own rules. Once an error is set, later calls return without
  // reading, which keeps the first message.
  auto next = [&](auto& out) {
    const std::size_t i = index++;
    if (error) return;
    const Json* value = field(i);
    if (value == nullptr) {
      error = "missing field `" + std::string(kFields[i]) + "`";
      return;
    }
    auto read_value = FromJson<std::remove_reference_t<decltype(out)>>::read(*value);
    if (!read_value) {
      error = std::move(read_value).error();
      return;
    }
    out = std::move(read_value).value();
  };
  next(sample.sequence);
  next(sample.offer_hash);
  next(sample.incoming_ui);
  next(sample.media_connected);
  next(sample.live_tracks);
  next(sample.open_peers);
  next(sample.stats_errors);
  next(sample.audio_sent_bytes);
  next(sample.audio_received_bytes);
  next(sample.video_sent_frames);
  next(sample.video_received_frames);
  next(sample.remote_width);
  next(sample.remote_height);
  if (error) return fail(std::move(*error));
  return sample;
}

}  // namespace

Result<Sample> FromJson<Sample>::read(const Json& value) {
  if (value.is_array()) {
    // The length is checked before any indexing, so every index from 0 to 12 exists below. An
    // array of 12 values fails with "invalid length 12".
    if (value.size() != kFields.size()) {
      return fail("invalid length " + std::to_string(value.size()) +
                  ", expected struct Sample with 13 elements");
    }
    return read_fields([&](std::size_t i) { return &value[i]; });
  }
  if (!value.is_object()) return invalid_type(value, "struct Sample");
  // Unknown keys are looked for before any field is read, so an object with both a stray key and a
  // missing field reports the stray key.
  for (const auto& [key, field] : value.items()) {
    if (std::find(kFields.begin(), kFields.end(), key) == kFields.end()) {
      return fail("unknown field `" + key + "`, expected one of " + expected_fields());
    }
  }
  return read_fields([&](std::size_t i) -> const Json* {
    auto it = value.find(kFields[i]);
    // A null pointer stands for an absent key and becomes the "missing field" error; a key that is
    // present with a JSON null still goes to the field's reader.
    return it == value.end() ? nullptr : &*it;
  });
}

}  // namespace tavelo::json
