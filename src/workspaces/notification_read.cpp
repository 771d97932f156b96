/*
 * Reads notification data of a workspace for a user and membership that the caller expects. The
 * request arrives as JSON and becomes one of four variants, which notification_read_path turns
 * into a GET path, or into none for the context. The command then opens a session, compares its
 * access record with the expected identity and only after that sends the GET. The reply pairs the
 * confirmed membership ID with the server's value, or with null when there was nothing to fetch.
 */
#include "workspaces/notification_read.h"

#include "workspaces/workspace_api.h"
#include "workspaces/workspace_checks.h"
#include "workspaces/workspace_leases.h"

namespace tavelo::workspaces {

namespace {

constexpr std::size_t kMaxCursorBytes = 8192;

// Merges several lambdas into one callable for std::visit. The using line brings all their call
// operators into one overload set, and the guide below deduces the base types from the lambdas. A
// variant type without a matching lambda fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

Result<std::optional<std::string>> notification_read_path(std::string_view workspace_id,
                                                          const WorkspaceNotificationRead& read) {
  const std::string base = "/api/workspaces/v1/" + std::string(workspace_id) + "/notifications";
  return std::visit(
      Overload{
          [](const NotificationContext&) -> Result<std::optional<std::string>> {
            // An empty optional inside a successful result means that no request is needed; it is
            // not an error.
            return std::optional<std::string>();
          },
          [&](const NotificationInbox& inbox) -> Result<std::optional<std::string>> {
            std::string path = base + "?limit=50";
            if (inbox.cursor) {
              // The limit applies to the cursor as received, before encoding, which can make it up
              // to three times longer.
              if (inbox.cursor->size() > kMaxCursorBytes || has_control_character(*inbox.cursor))
                return fail("Ungültiger Benachrichtigungs-Cursor.");
              path += "&cursor=" + form_urlencode(*inbox.cursor);
            }
            return std::optional<std::string>(std::move(path));
          },
          [&](const NotificationPreference&) -> Result<std::optional<std::string>> {
            return std::optional<std::string>(base + "/preference");
          },
          [&](const ConversationPreference& conversation) -> Result<std::optional<std::string>> {
            // Checked here because the ID becomes a path segment; the workspace ID must already
            // have been checked by the caller.
            auto id = validate_resource_id(conversation.conversation_id, "Gespräch-ID");
            if (!id) return id.failure();
            return std::optional<std::string>(base + "/conversations/" + *id + "/preference");
          },
      },
      read);
}

Result<std::string> validate_notification_access(
    const Json& access, std::string_view workspace_id, std::string_view expected_user_id,
    const std::optional<std::string>& expected_membership_id, bool membership_required) {
  // Gives nothing when the access record is not an object, the key is absent or its value is not a
  // string. An empty optional never equals a text, so a missing field fails the comparisons below
  // just like a wrong one.
  const auto text_of = [&access](const char* key) -> std::optional<std::string> {
    if (!access.is_object()) return std::nullopt;
    auto found = access.find(key);
    if (found == access.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  const auto membership = text_of("membershipId");
  if (!membership || membership->empty()) return fail("Die Workspace-Mitgliedschaft fehlt.");
  // A given expectation must match exactly. Without one, the result depends on the kind of read:
  // the context passes, so a caller can learn its membership ID that way, while a read that
  // fetches data is refused.
  const bool membership_ok =
      expected_membership_id ? *expected_membership_id == *membership : !membership_required;
  if (expected_user_id.empty() || text_of("workspaceId") != workspace_id ||
      text_of("userId") != expected_user_id || !membership_ok) {
    return fail("Die Workspace-Mitgliedschaft wurde geändert.");
  }
  return *membership;
}

async::Task<Result<OrderedJson>> tavelo_workspace_notification_read(
    const auth::DesktopAuthState& auth, const WorkspaceSettings& settings, std::string workspace_id,
    std::string expected_user_id, std::optional<std::string> expected_membership_id,
    WorkspaceNotificationRead read) {
  auto id = validate_resource_id(workspace_id, kWorkspaceIdLabel);
  if (!id) co_return id.failure();
  // Built before the session is requested, so a bad cursor or conversation ID fails without any
  // network call.
  auto path = notification_read_path(*id, read);
  if (!path) co_return path.failure();
  auto session = co_await request_workspace_session(auth, settings, *id);
  if (!session) co_return session.failure();
  // A path exists for every read but the context, so its presence also tells whether the caller
  // must name a membership.
  auto membership = validate_notification_access(session->access, *id, expected_user_id,
                                                 expected_membership_id, path->has_value());
  if (!membership) co_return membership.failure();
  Json value(nullptr);
  if (*path) {
    auto answer =
        co_await send_json(auth, settings, "GET", **path, session->access_token, std::nullopt);
    if (auto* error = std::get_if<WorkspaceApiError>(&answer)) co_return fail(error->message());
    value = std::get<Json>(std::move(answer));
  }
  OrderedJson reply;
  reply["membershipId"] = *membership;
  // Going through text converts the value to the ordered JSON type of the reply.
  reply["value"] = OrderedJson::parse(value.dump());
  co_return reply;
}

}  // namespace tavelo::workspaces

namespace tavelo::json {

Result<workspaces::WorkspaceNotificationRead> FromJson<workspaces::WorkspaceNotificationRead>::read(
    const Json& value) {
  namespace ws = workspaces;
  constexpr const char* kExpected = "internally tagged enum WorkspaceNotificationRead";
  const auto unknown_field = [](const std::string& key, const char* known) {
    return fail("unknown field `" + key + "`, " + known);
  };
  // The array form holds the kind first and then its field, if it has one: ["context"] or
  // ["inbox", "abc"]. The expected length includes the kind, so it is 1 or 2.
  if (value.is_array()) {
    if (value.empty() || !value[0].is_string()) return invalid_type(value, kExpected);
    const auto kind = value[0].get<std::string>();
    const auto want = [&](std::size_t n) -> Result<void> {
      if (value.size() != n)
        return fail("invalid length " + std::to_string(value.size()) + ", expected " + kExpected);
      return {};
    };
    if (kind == "context" || kind == "preference") {
      if (auto ok = want(1); !ok) return ok.failure();
      if (kind == "context") return ws::WorkspaceNotificationRead(ws::NotificationContext{});
      return ws::WorkspaceNotificationRead(ws::NotificationPreference{});
    }
    if (kind == "inbox") {
      if (auto ok = want(2); !ok) return ok.failure();
      auto cursor = json::read<std::optional<std::string>>(value[1]);
      if (!cursor) return cursor.failure();
      return ws::WorkspaceNotificationRead(ws::NotificationInbox{std::move(*cursor)});
    }
    if (kind == "conversationPreference") {
      if (auto ok = want(2); !ok) return ok.failure();
      auto id = json::read<std::string>(value[1]);
      if (!id) return id.failure();
      return ws::WorkspaceNotificationRead(ws::ConversationPreference{std::move(*id)});
    }
    return fail("unknown variant `" + kind +
                "`, expected one of `context`, `inbox`, `preference`, `conversationPreference`");
  }
  if (!value.is_object()) return invalid_type(value, kExpected);
  const auto kind_field = value.find("kind");
  if (kind_field == value.end()) return fail("missing field `kind`");
  if (!kind_field->is_string()) return invalid_type(*kind_field, kExpected);
  const auto kind = kind_field->get<std::string>();
  // Finds a key that is neither "kind" nor the variant's own field. {"kind": "inbox", "cursor":
  // "abc", "limit": 5} yields "limit" and is refused, so a misspelled field is reported instead of
  // being ignored.
  const auto extra_key = [&](std::string_view own) -> std::optional<std::string> {
    for (const auto& [key, _] : value.items()) {
      if (key != "kind" && key != own) return key;
    }
    return std::nullopt;
  };
  if (kind == "context" || kind == "preference") {
    if (auto extra = extra_key("")) {
      // The temporary string behind c_str lives until the end of this statement, and the lambda
      // has copied it into the message by then.
      return unknown_field(*extra, ("variant `" + kind + "` has no fields").c_str());
    }
    if (kind == "context") return ws::WorkspaceNotificationRead(ws::NotificationContext{});
    return ws::WorkspaceNotificationRead(ws::NotificationPreference{});
  }
  if (kind == "inbox") {
    if (auto extra = extra_key("cursor")) return unknown_field(*extra, "expected `cursor`");
    ws::NotificationInbox inbox;
    RecordReader reader(value, "Inbox");
    // The cursor is optional here, whereas the array form must always have a second item.
    reader.optional("cursor", inbox.cursor);
    return reader.finish(ws::WorkspaceNotificationRead(std::move(inbox)));
  }
  if (kind == "conversationPreference") {
    if (auto extra = extra_key("conversationId"))
      return unknown_field(*extra, "expected `conversationId`");
    ws::ConversationPreference read;
    RecordReader reader(value, "ConversationPreference");
    reader.required("conversationId", read.conversation_id);
    return reader.finish(ws::WorkspaceNotificationRead(std::move(read)));
  }
  return fail("unknown variant `" + kind +
              "`, expected one of `context`, `inbox`, `preference`, `conversationPreference`");
}

}  // namespace tavelo::json
