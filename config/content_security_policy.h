#pragma once

#include <span>
#include <string>
#include <vector>

#include "config/deployment_settings.h"

namespace tavelo::config {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

// The six directives of every served page, in their fixed order.
[[nodiscard]] std::vector<CspDirective> page_policy_directives(const DeploymentSettings& settings);

// "name source source; name source ..." as the header carries it.
[[nodiscard]] std::string policy_text(std::span<const CspDirective> directives);

// The policy of an HTML page: the page directives and then an explicit script-src of 'self'
// and the given script hashes ("'sha256-...'").
[[nodiscard]] std::string html_policy(const DeploymentSettings& settings,
                                      std::span<const std::string> script_hashes);

}  // namespace tavelo::config
