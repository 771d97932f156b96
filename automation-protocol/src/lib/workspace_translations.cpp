// The workspace record, channels, conversations, messages and raw reads.
#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "translation.h"
#include "unicode_text.h"

namespace tavelo::automation_protocol {
namespace {

// Counted in UTF-16 units, not bytes or code points: an emoji above U+FFFF uses two of the 8000.
constexpr std::size_t max_message_units = 8000;
constexpr std::size_t max_attachments = 20;

// A failure to build the paged path is passed on, and no call is made from it.
Translation paged_read(const Frame& frame, std::string_view relative_path, const Page& page,
                       const QueryPairs& extra = {}) {
  auto path = paged(relative_path, page, extra);
  if (!path) return path.failure();
  return read_call(frame, *path);
}

// Blank text is accepted only beside at least one attachment. The length limit applies to the text
// as sent, surrounding white space included.
bool is_sendable_text(const MessageSend& op) {
  if (trim_white_space(op.text).empty() && op.attachment_file_ids.empty()) return false;
  return utf16_length(op.text) <= max_message_units && op.text.find('\0') == std::string::npos;
}

// Length is measured on the trimmed query but control characters are looked for in the whole one.
// " a " counts 1 unit and is refused; "ab" followed by a newline has a valid length yet is refused
// for the newline.
bool is_search_query(std::string_view query) {
  const std::size_t units = utf16_length(trim_white_space(query));
  return units >= 2 && units <= 100 && !contains_control(query);
}

}  // namespace

// Neither argument is read: this operation needs nothing from the workspace API.
Translation translate(const Frame&, const GrantGet&) { return no_call(); }

Translation translate(const Frame& frame, const WorkspaceGet&) {
  return read_call(frame, "bootstrap");
}

Translation translate(const Frame& frame, const ChannelsList& op) {
  return paged_read(frame, "channels", op.page);
}

Translation translate(const Frame& frame, const ChannelGet& op) {
  // The id is joined into the path unescaped, so it has to pass the identifier rule first. The
  // same holds for each id in the functions below.
  if (auto checked = id(op.channel_id); !checked) return checked.failure();
  return read_call(frame, "channels/" + op.channel_id);
}

Translation translate(const Frame& frame, const ConversationsList& op) {
  return paged_read(frame, "conversations", op.page);
}

Translation translate(const Frame& frame, const MessagesList& op) {
  if (auto checked = id(op.channel_id); !checked) return checked.failure();
  return paged_read(frame, "channels/" + op.channel_id + "/messages", op.page);
}

Translation translate(const Frame& frame, const MessageGet& op) {
  if (auto checked = id(op.channel_id); !checked) return checked.failure();
  if (auto checked = id(op.message_id); !checked) return checked.failure();
  return read_call(frame, "channels/" + op.channel_id + "/messages/" + op.message_id);
}

Translation translate(const Frame& frame, const RepliesList& op) {
  // The channel is checked before the message, so when both are bad the channel's failure is the
  // one reported.
  if (auto checked = id(op.channel_id); !checked) return checked.failure();
  if (auto checked = id(op.message_id); !checked) return checked.failure();
  return paged_read(frame, "channels/" + op.channel_id + "/messages/" + op.message_id + "/replies",
                    op.page);
}

Translation translate(const Frame& frame, const MessagesSearch& op) {
  if (!is_search_query(op.query)) return refusal(messages::search);
  // The query goes out untrimmed; a search never takes a cursor.
  return paged_read(frame, "search", Page{op.limit, std::nullopt}, {{"q", op.query}});
}

Translation translate(const Frame& frame, const MessageSend& op) {
  // write_call puts the request id into the body and relies on its caller for this check. The
  // reads above don't send it and don't check it.
  if (auto checked = id(frame.request.request_id); !checked) return checked.failure();
  if (!is_sendable_text(op)) return refusal(messages::message_text);
  // A missing parent is valid; a present one must be a proper id.
  if (op.parent_message_id) {
    if (auto checked = id(*op.parent_message_id); !checked) return checked.failure();
  }
  // The count is tested before the ids, so an overlong list is refused without walking it.
  if (op.attachment_file_ids.size() > max_attachments) return refusal(messages::attachments);
  for (const std::string& attachment : op.attachment_file_ids) {
    if (auto checked = id(attachment); !checked) return checked.failure();
  }
  if (auto checked = id(op.channel_id); !checked) return checked.failure();
  nlohmann::json body = nlohmann::json::object();
  body["attachmentFileIds"] = op.attachment_file_ids;
  // The key is always present, with an explicit null when the message is not a reply.
  body["parentMessageId"] =
      op.parent_message_id ? nlohmann::json(*op.parent_message_id) : nlohmann::json(nullptr);
  // The text goes out exactly as given; trimming served only the blank test.
  body["text"] = op.text;
  return write_call(frame, "POST", "channels/" + op.channel_id + "/messages", std::move(body));
}

Translation translate(const Frame& frame, const RequestGet& op) {
  // Every segment has passed the identifier rule, so the path needs no escaping.
  if (auto capability = raw_capability(op.path); !capability) return capability.failure();
  // The capability itself is not used here; the check only decides whether the path may be read.
  return read_call(frame, op.path);
}

}  // namespace tavelo::automation_protocol
