#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/deployment_settings.h"
#include "config/url_pattern.h"

namespace tavelo::config {

// Allowed and denied URLs of a scoped grant; a URL passes when it matches an allowed pattern
// and no denied one.
struct UrlScope {
  std::vector<UrlPattern> allow;
  std::vector<UrlPattern> deny;
};

// One permitted platform command, "plugin:" + facility + "|" + command.
struct CapabilityGrant {
  std::string command_key;
  // Glob over the calling window's label.
  std::string window_pattern;
  // Only pages served by the shell's own scheme; remote pages get nothing.
  bool local_pages_only = true;
  std::optional<UrlScope> url_scope;
};

class CapabilityTable {
 public:
  explicit CapabilityTable(std::vector<CapabilityGrant> grants) : grants_(std::move(grants)) {}

  [[nodiscard]] const CapabilityGrant* find(std::string_view command_key) const;
  [[nodiscard]] std::span<const CapabilityGrant> grants() const { return grants_; }

 private:
  std::vector<CapabilityGrant> grants_;
};

// The program's one capability, resolved: window "main", local pages, and the opener scoped to
// the product's web site and the store catalogue.
[[nodiscard]] Result<CapabilityTable> make_capability_table(const DeploymentSettings& settings);

// A platform command as a page invoked it.
struct PlatformCall {
  std::string_view command_key;
  std::string_view window_label;
  // URL of the calling page, which decides whether it is a local page.
  std::string_view page_url;
  // The `url` argument of a scoped command.
  std::optional<std::string_view> url_argument;
};

// Nothing when the call may proceed, otherwise the permission error the page receives.
[[nodiscard]] Result<void> check_platform_call(const CapabilityTable& table,
                                               const PlatformCall& call);

// Whether a page URL is one of the program's own pages.
[[nodiscard]] bool is_local_page(std::string_view page_url);

}  // namespace tavelo::config
