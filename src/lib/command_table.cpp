#include "lib/command_table.h"

#include <algorithm>
#include <array>
#include <string>

#include "auth/api_request_proxy.h"
#include "auth/external_url.h"
#include "auth/mobile_api.h"
#include "call_diagnostics/call_diagnostics.h"
#include "desktop_lifecycle/lifecycle_self_test.h"
#include "desktop_lifecycle/visible_restart.h"
#include "distribution/windows_store_migration.h"
#include "notification_permission/notification_permission.h"
#include "push/native_push.h"
#include "workspace_notifications/workspace_notification.h"

namespace tavelo {

namespace {

using async::Task;
using OptionalString = std::optional<std::string>;

// Rows whose feature is not in this build yet: their arguments are read as declared, then the
// reply says so. None of them ever replies success.
IpcReply not_built(const CommandCall& call) {
  return IpcReply::error("Command " + call.name() + " is not available in this build yet.");
}

Task<IpcReply> pending_task(CommandCall& call) { co_return not_built(call); }

// Each JSON argument is read in the order of its row; the first failure is the reply.

Task<IpcReply> workspace_clear(CommandCall& call) { return pending_task(call); }

Task<IpcReply> workspace_open_full_calendar(CommandCall& call) {
  call.arg<std::string>("workspaceId");
  call.arg<std::string>("fromUtc");
  call.arg<std::string>("toUtc");
  return pending_task(call);
}

Task<IpcReply> workspace_open_calendar(CommandCall& call) {
  call.arg<std::string>("workspaceId");
  call.arg<std::string>("meetingId");
  return pending_task(call);
}

Task<IpcReply> workspace_notification_read(CommandCall& call) {
  call.arg<std::string>("workspaceId");
  call.arg<std::string>("expectedUserId");
  call.arg<OptionalString>("expectedMembershipId");
  call.arg<Json>("read");
  return pending_task(call);
}

Task<IpcReply> workspace_file_preview(CommandCall& call) {
  call.arg<std::string>("workspaceId");
  call.arg<std::string>("fileId");
  call.arg<OptionalString>("versionId");
  return pending_task(call);
}

Task<IpcReply> workspace_request(CommandCall& call) {
  call.arg<std::string>("workspaceId");
  call.arg<Json>("request");
  return pending_task(call);
}

Task<IpcReply> workspace_select(CommandCall& call) {
  call.arg<std::string>("workspaceId");
  return pending_task(call);
}

Task<IpcReply> request_record_only(CommandCall& call) {
  call.arg<Json>("request");
  return pending_task(call);
}

Task<IpcReply> windows_store_migration(CommandCall&) {
  co_return IpcReply::value(distribution::to_json(distribution::windows_store_migration()));
}

IpcReply documents_open_download(CommandCall& call) {
  call.arg<std::string>("url");
  return not_built(call);
}

IpcReply open_external_url(CommandCall& call) {
  const auto url = call.arg<std::string>("url");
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

Task<IpcReply> upload_token_only(CommandCall& call) {
  call.arg<std::string>("uploadToken");
  return pending_task(call);
}

IpcReply take_native_push_events(CommandCall& call) {
  auto events = push::take_events(call.states().push);
  if (!events) return IpcReply::error(events.error());
  return IpcReply::value(*events);
}

Task<IpcReply> update_native_push_preferences(CommandCall& call) {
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

Task<IpcReply> register_native_push(CommandCall&) {
  co_return IpcReply::value(push::to_json(push::register_native_push()));
}

Task<IpcReply> notification_test(CommandCall& call) {
  auto title = call.arg<std::string>("title");
  auto body = call.arg<std::string>("body");
  auto shown = co_await workspace_notifications::notification_test(call.states().push,
                                                                   std::move(title), std::move(body));
  if (!shown) co_return IpcReply::error(shown.error());
  co_return IpcReply::value(Json(nullptr));
}

Task<IpcReply> notification_permission(CommandCall& call) {
  const auto request = call.arg<bool>("request");
  auto permission =
      co_await notification_permission::notification_permission(call.states().push, request);
  if (!permission) co_return IpcReply::error(permission.error());
  co_return IpcReply::value(Json(*permission));
}

Task<IpcReply> workspace_notify(CommandCall& call) {
  auto notification = call.arg<workspace_notifications::WorkspaceNotification>("notification");
  auto shown =
      co_await workspace_notifications::workspace_notify(call.states().push, std::move(notification));
  if (!shown) co_return IpcReply::error(shown.error());
  co_return IpcReply::value(Json(nullptr));
}

// The body of desktop_show_main_window, shared with the restore after a restart.
Result<void> show_main_window_checked(AppHandle& app) {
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
  const auto sample = call.arg<call_diagnostics::Sample>("value");
  auto recorded = call.states().diagnostics.record(sample);
  if (!recorded) return IpcReply::error(recorded.error());
  return IpcReply::value(Json(nullptr));
}

IpcReply call_diagnostics_enabled(CommandCall& call) {
  return IpcReply::value(Json(call.states().diagnostics.enabled()));
}

Task<IpcReply> automation_enable(CommandCall& call) {
  call.arg<Json>("config");
  return pending_task(call);
}

constexpr CommandEntry task(std::string_view name, TaskCommand run) {
  return CommandEntry{name, CommandMode::task, nullptr, run};
}
constexpr CommandEntry sync(std::string_view name, SyncCommand run) {
  return CommandEntry{name, CommandMode::sync, run, nullptr};
}
constexpr CommandEntry sync_then_task(std::string_view name, TaskCommand run) {
  return CommandEntry{name, CommandMode::sync_then_task, nullptr, run};
}

constexpr std::array kCommands{
    task("tavelo_workspace_clear", workspace_clear),
    task("tavelo_workspace_open_full_calendar", workspace_open_full_calendar),
    task("tavelo_workspace_open_calendar", workspace_open_calendar),
    task("tavelo_workspace_notification_read", workspace_notification_read),
    task("tavelo_workspace_file_preview", workspace_file_preview),
    task("tavelo_workspace_request", workspace_request),
    task("tavelo_workspace_select", workspace_select),
    task("tavelo_workspace_identity_request", request_record_only),
    sync_then_task("tavelo_windows_store_migration", windows_store_migration),
    sync("documents_open_download", documents_open_download),
    task("documents_request", request_record_only),
    task("documents_unlink", pending_task),
    task("documents_link_poll", pending_task),
    task("documents_link_start", pending_task),
    task("documents_status", pending_task),
    task("tavelo_upload_file", request_record_only),
    sync("tavelo_open_external_url", open_external_url),
    task("tavelo_upload_memo_content", request_record_only),
    task("tavelo_upload_messenger_image", request_record_only),
    task("tavelo_pick_messenger_image", pending_task),
    task("tavelo_discard_upload_token", upload_token_only),
    task("tavelo_stage_clipboard_file", request_record_only),
    task("tavelo_duplicate_upload_token", upload_token_only),
    task("tavelo_pick_document_files", pending_task),
    task("tavelo_pick_document_file", pending_task),
    task("tavelo_pick_media_files", pending_task),
    task("tavelo_pick_media_file", pending_task),
    sync("tavelo_take_native_push_events", take_native_push_events),
    task("tavelo_update_native_push_preferences", update_native_push_preferences),
    task("tavelo_get_native_push_preferences", get_native_push_preferences),
    task("tavelo_register_native_push", register_native_push),
    sync_then_task("tavelo_account_deletion_status", pending_task),
    task("tavelo_delete_account", pending_task),
    task("tavelo_delegated_call_request", request_record_only),
    task("tavelo_api_request", api_request),
    task("auth_logout", pending_task),
    task("auth_login", pending_task),
    task("auth_status", pending_task),
    task("tavelo_notification_test", notification_test),
    task("tavelo_notification_permission", notification_permission),
    task("tavelo_workspace_notify", workspace_notify),
    sync("desktop_restore_visible_restart", restore_visible_restart),
    sync("desktop_restart_visible", restart_visible),
    sync("desktop_show_main_window", show_main_window),
    sync("desktop_call_diagnostics_sample", call_diagnostics_sample),
    sync("desktop_call_diagnostics_enabled", call_diagnostics_enabled),
    task("tavelo_automation_revoke", pending_task),
    task("tavelo_automation_enable", automation_enable),
    task("tavelo_automation_status", pending_task),
};

static_assert(kCommands.size() == 49);

}  // namespace

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  // Every name is 10 to 37 bytes long; nothing else can match.
  if (name.size() < 10 || name.size() > 37) return nullptr;
  auto it = std::find_if(kCommands.begin(), kCommands.end(),
                         [name](const CommandEntry& entry) { return entry.name == name; });
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace tavelo
