/*
 * Binds each command name to a handler that reads its arguments, calls the feature code and turns
 * the outcome into a reply. The handlers here get the dispatched call, through which they reach
 * the arguments, the shell handle and the shared state objects; an argument that cannot be read
 * throws before the feature code runs. Failures become error replies with the feature's text, and
 * successes carry JSON, null where there is nothing to report. The constant table at the end says
 * how each command runs, and a lookup by exact name returns a row or null.
 */
#include "lib/command_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "auth/account_deletion.h"
#include "auth/api_request_proxy.h"
#include "auth/delegated_call.h"
#include "auth/external_url.h"
#include "auth/mobile_api.h"
#include "auth/session_commands.h"
#include "auth/sign_in.h"
#include "automation/automation_revoke.h"
#include "automation/enable.h"
#include "automation/grant_lifecycle.h"
#include "call_diagnostics/call_diagnostics.h"
#include "desktop_lifecycle/lifecycle_self_test.h"
#include "desktop_lifecycle/visible_restart.h"
#include "distribution/windows_store_migration.h"
#include "documents/documents_commands.h"
#include "documents/documents_linking.h"
#include "documents/documents_request.h"
#include "notification_permission/notification_permission.h"
#include "push/native_push.h"
#include "uploads/upload_commands.h"
#include "workspace_notifications/workspace_notification.h"
#include "workspaces/calendar_export.h"
#include "workspaces/file_preview.h"
#include "workspaces/notification_read.h"
#include "workspaces/workspace_checks.h"
#include "workspaces/workspace_leases.h"
#include "workspaces/workspace_request.h"

namespace tavelo {

namespace {

using async::Task;
using OptionalString = std::optional<std::string>;

// Each JSON argument is read in the order of its row; the first failure is the reply.

IpcReply reply_of(const Result<Json>& result) {
  if (!result) return IpcReply::error(result.error());
  return IpcReply::value(*result);
}

Task<IpcReply> workspace_clear(CommandCall& call) {
  co_await workspaces::clear_workspace_leases(call.states().workspaces);
  co_return IpcReply::value(Json(nullptr));
}

// For actions that yield no data: the page gets JSON null on success and the failure text
// otherwise.
IpcReply null_or_error(const Result<void>& result) {
  if (!result) return IpcReply::error(result.error());
  return IpcReply::value(Json(nullptr));
}

// Each argument is read into a local in its own statement because C++ leaves the evaluation order
// of call arguments open. If `workspaceId` and `fromUtc` are both missing, the reply therefore
// names `workspaceId`. The locals are then moved into the call and must not be used afterwards.
Task<IpcReply> workspace_open_full_calendar(CommandCall& call) {
  auto workspace_id = call.arg<std::string>("workspaceId");
  auto from_utc = call.arg<std::string>("fromUtc");
  auto to_utc = call.arg<std::string>("toUtc");
  auto& states = call.states();
  co_return null_or_error(co_await workspaces::tavelo_workspace_open_full_calendar(
      call.app(), states.auth, states.workspaces, std::move(workspace_id), std::move(from_utc),
      std::move(to_utc)));
}

Task<IpcReply> workspace_open_calendar(CommandCall& call) {
  auto workspace_id = call.arg<std::string>("workspaceId");
  auto meeting_id = call.arg<std::string>("meetingId");
  auto& states = call.states();
  co_return null_or_error(co_await workspaces::tavelo_workspace_open_calendar(
      call.app(), states.auth, states.workspaces, std::move(workspace_id), std::move(meeting_id)));
}

Task<IpcReply> workspace_notification_read(CommandCall& call) {
  auto workspace_id = call.arg<std::string>("workspaceId");
  auto expected_user_id = call.arg<std::string>("expectedUserId");
  // An absent key and an explicit null both give an empty optional here; another type, such as a
  // number, still fails the command.
  auto expected_membership_id = call.arg<OptionalString>("expectedMembershipId");
  auto read = call.arg<workspaces::WorkspaceNotificationRead>("read");
  auto& states = call.states();
  // `settings` is dereferenced for the call, so it must be set before this command can run.
  auto reply = co_await workspaces::tavelo_workspace_notification_read(
      states.auth, *states.workspaces.settings, std::move(workspace_id),
      std::move(expected_user_id), std::move(expected_membership_id), std::move(read));
  if (!reply) co_return IpcReply::error(reply.error());
  co_return IpcReply::value(*reply);
}

Task<IpcReply> workspace_file_preview(CommandCall& call) {
  auto workspace_id = call.arg<std::string>("workspaceId");
  auto file_id = call.arg<std::string>("fileId");
  auto version_id = call.arg<OptionalString>("versionId");
  auto& states = call.states();
  auto chunk = co_await workspaces::tavelo_workspace_file_preview(
      states.workspaces, states.auth, std::move(workspace_id), std::move(file_id),
      std::move(version_id));
  if (!chunk) co_return IpcReply::error(chunk.error());
  co_return IpcReply::value(automation_files::to_json(*chunk));
}

Task<IpcReply> workspace_request(CommandCall& call) {
  auto workspace_id = call.arg<std::string>("workspaceId");
  // The nested record is read by its own `FromJson` specialisation, so a bad field inside it is
  // reported under the key `request`.
  auto request = call.arg<workspaces::WorkspaceRequest>("request");
  auto& states = call.states();
  co_return reply_of(co_await workspaces::tavelo_workspace_request(
      states.workspaces, states.auth, std::move(workspace_id), std::move(request)));
}

Task<IpcReply> workspace_identity_request(CommandCall& call) {
  auto request = call.arg<workspaces::WorkspaceRequest>("request");
  auto& states = call.states();
  co_return reply_of(co_await workspaces::tavelo_workspace_identity_request(
      states.auth, *states.workspaces.settings, std::move(request)));
}

Task<IpcReply> workspace_select(CommandCall& call) {
  // The id is validated before the exchange, so a malformed one is answered here and no lease is
  // asked for. `id` stays in the coroutine frame while the exchange is awaited, which keeps it
  // alive for the callee.
  auto id = workspaces::validate_resource_id(call.arg<std::string>("workspaceId"),
                                             workspaces::kWorkspaceIdLabel);
  if (!id) co_return IpcReply::error(id.error());
  auto& states = call.states();
  auto summary = co_await workspaces::exchange_workspace_lease(states.workspaces, states.auth, *id);
  if (!summary) co_return IpcReply::error(summary.error());
  co_return IpcReply::value(workspaces::to_json(*summary));
}

// Nothing is awaited; the handler is still a coroutine because its table row needs the
// `TaskCommand` signature.
Task<IpcReply> windows_store_migration(CommandCall&) {
  co_return IpcReply::value(distribution::to_json(distribution::windows_store_migration()));
}

// Same mapping as `reply_of`, used by the documents commands below.
IpcReply reply_with(const Result<Json>& result) {
  if (!result) return IpcReply::error(result.error());
  return IpcReply::value(*result);
}

IpcReply documents_open_download(CommandCall& call) {
  const auto url = call.arg<std::string>("url");
  // `services` may be unset, in which case default-constructed settings stand in. The settings are
  // copied, so the call below does not depend on `services` afterwards.
  const auto& services = call.states().documents.services;
  const documents::DocumentsSettings settings =
      services ? services->settings : documents::DocumentsSettings{};
  if (auto opened = documents::documents_open_download(call.app(), settings, url); !opened) {
    return IpcReply::error(opened.error());
  }
  return IpcReply::value(Json(nullptr));
}

Task<IpcReply> documents_request(CommandCall& call) {
  auto request = call.arg<documents::DocumentsRequest>("request");
  co_return reply_with(
      co_await documents::documents_request(call.states().documents, std::move(request.method),
                                            std::move(request.path), std::move(request.body)));
}

Task<IpcReply> documents_unlink(CommandCall& call) {
  co_return reply_with(co_await documents::documents_unlink(call.states().documents));
}

Task<IpcReply> documents_link_poll(CommandCall& call) {
  co_return reply_with(co_await documents::documents_link_poll(call.states().documents));
}

Task<IpcReply> documents_link_start(CommandCall& call) {
  co_return reply_with(
      co_await documents::documents_link_start(call.states().documents, call.app()));
}

Task<IpcReply> documents_status(CommandCall& call) {
  co_return reply_with(co_await documents::documents_status(call.states().documents));
}

IpcReply open_external_url(CommandCall& call) {
  const auto url = call.arg<std::string>("url");
  // The `auth::` prefix is needed because this handler has the same name and would be found first.
  if (auto opened = auth::open_external_url(call.app(), url); !opened) {
    return IpcReply::error(opened.error());
  }
  return IpcReply::value(Json(nullptr));
}

Task<IpcReply> api_request(CommandCall& call) {
  auto request = call.arg<auth::ApiRequest>("request");
  auto result = co_await auth::tavelo_api_request(call.states().auth, std::move(request.method),
                                                  std::move(request.path), std::move(request.body));
  if (!result) co_return IpcReply::error(result.error());
  co_return IpcReply::value(*result);
}

// Takes the result by value because a coroutine keeps its value parameters in its own frame; a
// reference could dangle if the task outlived the caller's variable. Callers move their result in
// and await at once.
Task<IpcReply> json_or_error(Result<Json> result) {
  if (!result) co_return IpcReply::error(result.error());
  co_return IpcReply::value(*result);
}

// As `json_or_error`, for a typed snapshot that must first be converted to JSON.
Task<IpcReply> snapshot_or_error(Result<auth::AuthSnapshot> result) {
  if (!result) co_return IpcReply::error(result.error());
  co_return IpcReply::value(auth::to_json(*result));
}

Task<IpcReply> auth_login(CommandCall& call) {
  auto& states = call.states();
  // Sign-in gets the automation and workspace states as well as the auth state, bundled in
  // `scope`. This local lives in the coroutine frame, so it stays alive until the awaited sign-in
  // has finished.
  auth::SignInScope scope{states.automation, states.workspaces};
  auto result = co_await auth::auth_login(call.app(), states.auth, scope);
  co_return co_await snapshot_or_error(std::move(result));
}

Task<IpcReply> auth_status(CommandCall& call) {
  auto result = co_await auth::auth_status(call.states().auth);
  co_return co_await snapshot_or_error(std::move(result));
}

// Takes the same scope as sign-in but replies null on success, not the snapshot that login and
// status return.
Task<IpcReply> auth_logout(CommandCall& call) {
  auto& states = call.states();
  auth::SignInScope scope{states.automation, states.workspaces};
  auto result = co_await auth::auth_logout(states.auth, scope);
  if (!result) co_return IpcReply::error(result.error());
  co_return IpcReply::value(Json(nullptr));
}

Task<IpcReply> delegated_call_request(CommandCall& call) {
  auto request = call.arg<auth::DelegatedCallApiRequest>("request");
  auto result =
      co_await auth::tavelo_delegated_call_request(call.states().auth, std::move(request));
  co_return co_await json_or_error(std::move(result));
}

Task<IpcReply> delete_account(CommandCall& call) {
  auto& states = call.states();
  auth::SignInScope scope{states.automation, states.workspaces};
  auto result = co_await auth::tavelo_delete_account(states.auth, scope);
  co_return co_await json_or_error(std::move(result));
}

Task<IpcReply> account_deletion_status(CommandCall& call) {
  auto result = co_await auth::tavelo_account_deletion_status(call.states().auth);
  co_return co_await json_or_error(std::move(result));
}

Task<IpcReply> automation_revoke(CommandCall& call) {
  // A successful revoke carries no status in its reply; the status command gives that.
  auto result = co_await automation::tavelo_automation_revoke(call.states().automation);
  if (!result) co_return IpcReply::error(result.error());
  co_return IpcReply::value(Json(nullptr));
}

IpcReply take_native_push_events(CommandCall& call) {
  auto events = push::take_events(call.states().push);
  if (!events) return IpcReply::error(events.error());
  return IpcReply::value(*events);
}

Task<IpcReply> update_native_push_preferences(CommandCall& call) {
  // The request is passed without a move and stays in the coroutine frame until the update has
  // been awaited.
  const auto request = call.arg<push::NativePushPreferencesRequest>("request");
  auto result = co_await push::update_native_push_preferences(call.states().auth, request);
  if (!result) co_return IpcReply::error(result.error());
  co_return IpcReply::value(*result);
}

Task<IpcReply> get_native_push_preferences(CommandCall& call) {
  auto result = co_await push::get_native_push_preferences(call.states().auth);
  if (!result) co_return IpcReply::error(result.error());
  co_return IpcReply::value(*result);
}

// Uses no state and no argument, and has no error branch: whatever the registration returns is
// converted and sent.
Task<IpcReply> register_native_push(CommandCall&) {
  co_return IpcReply::value(push::to_json(push::register_native_push()));
}

Task<IpcReply> notification_test(CommandCall& call) {
  // An empty string counts as present and is passed on; only a missing key, null or another type
  // fails.
  auto title = call.arg<std::string>("title");
  auto body = call.arg<std::string>("body");
  auto shown = co_await workspace_notifications::notification_test(
      call.states().push, std::move(title), std::move(body));
  if (!shown) co_return IpcReply::error(shown.error());
  co_return IpcReply::value(Json(nullptr));
}

Task<IpcReply> notification_permission(CommandCall& call) {
  // `request` must be a real JSON boolean: 1, "true" and null are refused by the reader.
  const auto request = call.arg<bool>("request");
  // The namespace and this function share a name; lookup before `::` ignores functions, so the
  // call resolves to the namespace.
  auto permission =
      co_await notification_permission::notification_permission(call.states().push, request);
  if (!permission) co_return IpcReply::error(permission.error());
  co_return IpcReply::value(Json(*permission));
}

Task<IpcReply> workspace_notify(CommandCall& call) {
  auto notification = call.arg<workspace_notifications::WorkspaceNotification>("notification");
  auto shown = co_await workspace_notifications::workspace_notify(call.states().push,
                                                                  std::move(notification));
  if (!shown) co_return IpcReply::error(shown.error());
  co_return IpcReply::value(Json(nullptr));
}

// The body of desktop_show_main_window, shared with the restore after a restart.
Result<void> show_main_window_checked(AppHandle& app) {
  // The marker is written only after the window was shown: a failed show writes none, and the
  // failure goes back to the caller. `try_show_main_window` is main thread only, so both callers
  // of this helper inherit that rule.
  auto shown = app.try_show_main_window();
  if (shown) desktop_lifecycle::write_visible_restart_consumed_marker();
  return shown;
}

IpcReply show_main_window(CommandCall& call) {
  auto shown = show_main_window_checked(call.app());
  if (!shown) return IpcReply::error(shown.error());
  return IpcReply::value(Json(nullptr));
}

IpcReply restore_visible_restart(CommandCall& call) {
  auto& app = call.app();
  // The show step is passed as a callback, so a restore that shows the window also writes the
  // marker through the shared helper. The lambda holds `app` by reference and must not be run
  // after the handle is gone.
  auto restored = desktop_lifecycle::desktop_restore_visible_restart(
      app, [&app] { return show_main_window_checked(app); });
  if (!restored) return IpcReply::error(restored.error());
  return IpcReply::value(Json(*restored));
}

IpcReply restart_visible(CommandCall& call) {
  auto restarted = desktop_lifecycle::desktop_restart_visible(call.app());
  if (!restarted) return IpcReply::error(restarted.error());
  return IpcReply::value(Json(nullptr));
}

IpcReply call_diagnostics_sample(CommandCall& call) {
  // The argument key is `value`, not `sample`; the page has to send exactly this string.
  const auto sample = call.arg<call_diagnostics::Sample>("value");
  auto recorded = call.states().diagnostics.record(sample);
  if (!recorded) return IpcReply::error(recorded.error());
  return IpcReply::value(Json(nullptr));
}

IpcReply call_diagnostics_enabled(CommandCall& call) {
  return IpcReply::value(Json(call.states().diagnostics.enabled()));
}

Task<IpcReply> automation_enable(CommandCall& call) {
  auto config = call.arg<automation::GrantConfig>("config");
  auto status = co_await automation::tavelo_automation_enable(call.app(), std::move(config));
  if (!status) co_return IpcReply::error(status.error());
  // The new status is the reply, in the same record form that the status command sends.
  co_return IpcReply::value(status->to_record());
}

Task<IpcReply> automation_status(CommandCall& call) {
  // `status` is a plain value, not a result, so there is nothing to test before the reply.
  auto status = co_await automation::tavelo_automation_status(call.states().automation);
  co_return IpcReply::value(status.to_record());
}

// The three helpers keep mode and function pointer in step: a row has exactly one of the two
// pointers, and the other is null. Mode `sync` goes with the first, the two other modes with the
// second.
constexpr CommandEntry task(std::string_view name, TaskCommand run) {
  return CommandEntry{name, CommandMode::task, nullptr, run};
}
constexpr CommandEntry sync(std::string_view name, SyncCommand run) {
  return CommandEntry{name, CommandMode::sync, run, nullptr};
}
// Takes the same kind of function as `task`; only the mode differs, so switching a row between the
// two needs no change to its handler's signature.
constexpr CommandEntry sync_then_task(std::string_view name, TaskCommand run) {
  return CommandEntry{name, CommandMode::sync_then_task, nullptr, run};
}

// The array's size and element type are deduced from the rows, which is why each helper returns
// the same type. The strings are what incoming names are matched against, so renaming a C++
// handler changes nothing for the page, while editing a string does. Rows that name `uploads::`
// point straight at functions of that namespace, which have the same signature as the task
// handlers above.
constexpr std::array kCommands{
    task("tavelo_workspace_clear", workspace_clear),
    task("tavelo_workspace_open_full_calendar", workspace_open_full_calendar),
    task("tavelo_workspace_open_calendar", workspace_open_calendar),
    task("tavelo_workspace_notification_read", workspace_notification_read),
    task("tavelo_workspace_file_preview", workspace_file_preview),
    task("tavelo_workspace_request", workspace_request),
    task("tavelo_workspace_select", workspace_select),
    task("tavelo_workspace_identity_request", workspace_identity_request),
    sync_then_task("tavelo_windows_store_migration", windows_store_migration),
    sync("documents_open_download", documents_open_download),
    task("documents_request", documents_request),
    task("documents_unlink", documents_unlink),
    task("documents_link_poll", documents_link_poll),
    task("documents_link_start", documents_link_start),
    task("documents_status", documents_status),
    task("tavelo_upload_file", uploads::upload_file_command),
    sync("tavelo_open_external_url", open_external_url),
    task("tavelo_upload_memo_content", uploads::upload_memo_content_command),
    task("tavelo_upload_messenger_image", uploads::upload_messenger_image_command),
    task("tavelo_pick_messenger_image", uploads::pick_messenger_image_command),
    task("tavelo_discard_upload_token", uploads::discard_upload_token_command),
    task("tavelo_stage_clipboard_file", uploads::stage_clipboard_file_command),
    task("tavelo_duplicate_upload_token", uploads::duplicate_upload_token_command),
    task("tavelo_pick_document_files", uploads::pick_document_files_command),
    task("tavelo_pick_document_file", uploads::pick_document_file_command),
    task("tavelo_pick_media_files", uploads::pick_media_files_command),
    task("tavelo_pick_media_file", uploads::pick_media_file_command),
    sync("tavelo_take_native_push_events", take_native_push_events),
    task("tavelo_update_native_push_preferences", update_native_push_preferences),
    task("tavelo_get_native_push_preferences", get_native_push_preferences),
    task("tavelo_register_native_push", register_native_push),
    sync_then_task("tavelo_account_deletion_status", account_deletion_status),
    task("tavelo_delete_account", delete_account),
    task("tavelo_delegated_call_request", delegated_call_request),
    task("tavelo_api_request", api_request),
    task("auth_logout", auth_logout),
    task("auth_login", auth_login),
    task("auth_status", auth_status),
    task("tavelo_notification_test", notification_test),
    task("tavelo_notification_permission", notification_permission),
    task("tavelo_workspace_notify", workspace_notify),
    sync("desktop_restore_visible_restart", restore_visible_restart),
    sync("desktop_restart_visible", restart_visible),
    sync("desktop_show_main_window", show_main_window),
    sync("desktop_call_diagnostics_sample", call_diagnostics_sample),
    sync("desktop_call_diagnostics_enabled", call_diagnostics_enabled),
    task("tavelo_automation_revoke", automation_revoke),
    task("tavelo_automation_enable", automation_enable),
    task("tavelo_automation_status", automation_status),
};

// Adding or removing a row needs this count changed too, or the build stops. A name shorter than
// `auth_login` (10) or longer than `tavelo_update_native_push_preferences` (37) also needs new
// bounds in `find_command`, or its row is never found.
static_assert(kCommands.size() == 49);

}  // namespace

// The span views constant storage that lives as long as the program, so callers may keep it and
// pointers to its rows.
std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  // Every name is 10 to 37 bytes long; nothing else can match.
  if (name.size() < 10 || name.size() > 37) return nullptr;
  // The match is exact and case-sensitive, and the scan goes from the top, so of two equal names
  // the first would win. An unknown name gives null, which callers must test.
  auto it = std::find_if(kCommands.begin(), kCommands.end(),
                         [name](const CommandEntry& entry) { return entry.name == name; });
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace tavelo
