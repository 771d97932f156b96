#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/json.h"

namespace tavelo {

class AppHandle;

// A reply as it goes back to the page: JSON text of the result, or of the error string.
struct IpcReply {
  bool ok = false;
  std::string body;

  static IpcReply value(const Json& result);
  static IpcReply value(const OrderedJson& result);
  static IpcReply error(std::string_view message);
};

// The page's reply callback, answered exactly once; a channel dropped unanswered answers with
// an error so the page never waits forever.
class ReplyChannel {
 public:
  using Sink = std::function<void(IpcReply)>;

  ReplyChannel() = default;
  explicit ReplyChannel(Sink sink) : sink_(std::move(sink)) {}
  ReplyChannel(ReplyChannel&& other) noexcept : sink_(std::exchange(other.sink_, nullptr)) {}
  ReplyChannel& operator=(ReplyChannel&& other) noexcept;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel();

  void send(IpcReply reply);
  [[nodiscard]] bool answered() const { return !sink_; }

 private:
  Sink sink_;
};

using RawBytes = std::vector<std::uint8_t>;

struct IpcRequest {
  std::string command;
  // One JSON object of arguments, or a raw byte payload.
  std::variant<Json, RawBytes> payload = Json::object();
  AppHandle* app = nullptr;
  ReplyChannel reply;
};

}  // namespace tavelo
