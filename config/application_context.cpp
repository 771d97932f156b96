/*
 * Assembles the start-up context from the deployment settings, giving up with the capability
 * table's error if that cannot be built.
 */
#include "config/application_context.h"

#include <utility>

namespace tavelo::config {

Result<ApplicationContext> make_application_context(DeploymentSettings settings) {
  auto capabilities = make_capability_table(settings);
  if (!capabilities) return capabilities.failure();
  ApplicationContext context;
  context.config = make_app_config(settings);
  context.assets = &embedded_assets();
  context.html_policy = html_policy(settings);
  context.capabilities = std::move(*capabilities);
  // Moved last, since the calls above still read it.
  context.settings = std::move(settings);
  return context;
}

}  // namespace tavelo::config
