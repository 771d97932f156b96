#pragma once

#include <memory>

#include "async/async_mutex.h"

namespace tavelo::documents {

// The connector's cached access token and pending link; filled in by the connector commands.
struct ConnectorState {};

struct DocumentsConnectorState {
  std::shared_ptr<async::Mutex<ConnectorState>> state =
      std::make_shared<async::Mutex<ConnectorState>>();
  std::shared_ptr<async::AsyncMutex> refresh_lock = std::make_shared<async::AsyncMutex>();
};

}  // namespace tavelo::documents
