#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"
#include "json/value_reader.h"

namespace tavelo::call_diagnostics {

// One measurement of the page's call, as the diagnostics page script sends it.
struct Sample {
  std::uint32_t sequence = 0;
  std::string offer_hash;  // offerHash
  bool incoming_ui = false;
  bool media_connected = false;
  std::uint32_t live_tracks = 0;
  std::uint32_t open_peers = 0;
  std::uint32_t stats_errors = 0;
  std::uint64_t audio_sent_bytes = 0;
  std::uint64_t audio_received_bytes = 0;
  std::uint64_t video_sent_frames = 0;
  std::uint64_t video_received_frames = 0;
  std::uint32_t remote_width = 0;
  std::uint32_t remote_height = 0;
};

// The sample as a line of the recording holds it (keys in ascending byte order).
[[nodiscard]] Json to_json(const Sample& sample);

}  // namespace tavelo::call_diagnostics

namespace tavelo::json {

// All 13 keys, nothing else; or an array of the 13 values in declaration order.
template <>
struct FromJson<call_diagnostics::Sample> {
  static Result<call_diagnostics::Sample> read(const Json& value);
};

}  // namespace tavelo::json
