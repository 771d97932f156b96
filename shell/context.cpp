/*
 * Builds the application context, which takes over ownership of the given assets.
 */
#include "context.h"

namespace tavelo::shell {

ApplicationContext build_application_context(std::unique_ptr<AssetSource> assets) {
  ApplicationContext context;
  context.assets = std::move(assets);
  return context;
}

}  // namespace tavelo::shell
