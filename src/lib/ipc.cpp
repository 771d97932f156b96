/*
 * Turns results and error messages into JSON reply text and passes them to a channel's sink, where
 * an empty sink_ marks the channel as answered.
 */
#include "lib/ipc.h"

namespace tavelo {

namespace {

template <class J>
std::string to_text(const J& value) {
  // Invalid UTF-8 in a passed-through string must not turn a result into a crash.
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

IpcReply IpcReply::value(const Json& result) { return IpcReply{true, to_text(result)}; }

IpcReply IpcReply::value(const OrderedJson& result) { return IpcReply{true, to_text(result)}; }

IpcReply IpcReply::error(std::string_view message) {
  // The message becomes a JSON string, so abc is sent as "abc", quotes included.
  return IpcReply{false, to_text(Json(std::string(message)))};
}

ReplyChannel& ReplyChannel::operator=(ReplyChannel&& other) noexcept {
  if (this != &other) {
    // The overwritten channel may still owe its own page an answer.
    if (sink_) sink_(IpcReply::error("The command ended without a reply."));
    sink_ = std::exchange(other.sink_, nullptr);
  }
  return *this;
}

ReplyChannel::~ReplyChannel() {
  if (sink_) sink_(IpcReply::error("The command ended without a reply."));
}

void ReplyChannel::send(IpcReply reply) {
  // Emptied before the call, so a second send or the destructor finds nothing to answer.
  if (auto sink = std::exchange(sink_, nullptr)) sink(std::move(reply));
}

}  // namespace tavelo
