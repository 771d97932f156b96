/*
 * Decides which platform commands a page may call. At start, make_capability_table flattens the
 * permitted list into one grant per command, tied to the window "main", and gives the URL-opening
 * command a scope built from the settings. For each call, check_platform_call finds the grant by
 * key, tests window and page, and then tests the URL argument if the grant has a scope. Whatever
 * has no grant is refused.
 */
#include "config/capability_table.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "config/app_config.h"

namespace tavelo::config {
namespace {

struct FacilityCommands {
  std::string_view facility;
  std::initializer_list<std::string_view> commands;
};

// The resolved grants of the core default set and the facilities' sets. The event commands come
// from both the core default set and the event set; one grant each has the same effect.
const FacilityCommands kPermitted[] = {
    {"app",
     {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
      "remove_listener", "supports_multiple_windows"}},
    {"event", {"listen", "unlisten", "emit", "emit_to"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "items",
      "get",
      "popup",
      "create_default",
      "set_as_app_menu",
      "set_as_window_menu",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "set_accelerator",
      "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp",
      "is_checked",
      "set_checked",
      "set_icon"}},
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"}},
    {"resources", {"close"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"}},
    {"webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"window", {"get_all_windows",    "scale_factor",
                "inner_position",     "outer_position",
                "inner_size",         "outer_size",
                "is_fullscreen",      "is_minimized",
                "is_maximized",       "is_focused",
                "is_decorated",       "is_resizable",
                "is_maximizable",     "is_minimizable",
                "is_closable",        "is_visible",
                "is_enabled",         "title",
                "current_monitor",    "primary_monitor",
                "monitor_from_point", "available_monitors",
                "cursor_position",    "theme",
                "is_always_on_top",   "activity_name",
                "scene_identifier",   "internal_toggle_maximize"}},
    {"autostart", {"enable", "disable", "is_enabled"}},
    {"deep-link", {"get_current"}},
    {"notification",
     {"is_permission_granted", "request_permission", "notify", "register_action_types",
      "register_listener", "cancel", "get_pending", "remove_active", "get_active",
      "check_permissions", "show", "batch", "list_channels", "delete_channel", "create_channel",
      "permission_state"}},
    {"opener", {"open_url"}},
    {"process", {"restart"}},
    {"updater", {"check", "download", "install", "download_and_install"}},
};

// Must match the key that make_capability_table composes, or the grant would be left without its
// URL scope and check_platform_call would accept any URL.
constexpr std::string_view kOpenUrlKey = "plugin:opener|open_url";

std::string denied(std::string_view key) {
  return "Permission denied: `" + std::string(key) + "` is not allowed for this page.";
}

}  // namespace

// Compares whole keys, case included, and returns null for an unknown one. The pointer refers into
// the table, so it must not outlive it.
const CapabilityGrant* CapabilityTable::find(std::string_view command_key) const {
  for (const auto& grant : grants_) {
    if (grant.command_key == command_key) return &grant;
  }
  return nullptr;
}

// Parses the opener patterns first, so one malformed setting fails the whole table before any
// grant is made.
Result<CapabilityTable> make_capability_table(const DeploymentSettings& settings) {
  UrlScope opener_scope;
  for (const auto& text :
       {settings.product_web_origin + "/*", settings.store_catalogue_origin + "/*",
        settings.documents_verification_page}) {
    auto pattern = UrlPattern::parse(text);
    if (!pattern) return pattern.failure();
    opener_scope.allow.push_back(std::move(*pattern));
  }

  std::vector<CapabilityGrant> grants;
  for (const auto& facility : kPermitted) {
    for (auto command : facility.commands) {
      CapabilityGrant grant;
      // Facility "window" and command "title" become "plugin:window|title", the form in which
      // calls name them.
      grant.command_key = "plugin:" + std::string(facility.facility) + "|" + std::string(command);
      grant.window_pattern = "main";
      // Each other grant keeps an empty scope, which check_platform_call takes as no limit on
      // URLs.
      if (grant.command_key == kOpenUrlKey) grant.url_scope = opener_scope;
      grants.push_back(std::move(grant));
    }
  }
  return CapabilityTable(std::move(grants));
}

bool is_local_page(std::string_view page_url) {
  auto url = parse_url(page_url);
  return url && url->scheme == kAppScheme && url->host == kAppHost && !url->has_userinfo &&
         !url->port;
}

Result<void> check_platform_call(const CapabilityTable& table, const PlatformCall& call) {
  const CapabilityGrant* grant = table.find(call.command_key);
  // An unlisted command such as "plugin:window|close", a wrong window and a foreign page all get
  // the same message. The null test must come first, as the others read the grant.
  if (grant == nullptr || !glob_matches(grant->window_pattern, call.window_label) ||
      (grant->local_pages_only && !is_local_page(call.page_url))) {
    return fail(denied(call.command_key));
  }
  if (!grant->url_scope) return {};

  const auto scope_error =
      "Permission denied: the URL is outside the scope of `" + std::string(call.command_key) + "`.";
  // A scoped command without a URL, or with one that does not parse, is refused rather than passed
  // on unchecked.
  if (!call.url_argument) return fail(scope_error);
  auto url = parse_url(*call.url_argument);
  if (!url) return fail(scope_error);
  const auto matches = [&](const UrlPattern& pattern) { return pattern.matches(*url); };
  const auto& scope = *grant->url_scope;
  // At least one allow pattern must match and no deny pattern may, so deny wins when both match.
  // An empty allow list refuses every URL.
  if (std::none_of(scope.allow.begin(), scope.allow.end(), matches) ||
      std::any_of(scope.deny.begin(), scope.deny.end(), matches)) {
    return fail(scope_error);
  }
  return {};
}

}  // namespace tavelo::config
