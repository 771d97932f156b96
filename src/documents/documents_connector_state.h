#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/async_mutex.h"
#include "documents/documents_settings.h"
#include "http/client.h"
#include "os/keychain.h"

namespace tavelo::documents {

using Clock = std::chrono::steady_clock;

struct CachedAccessToken {
  std::string access_token;
  Clock::time_point expires_at;  // when it stops being used
};

// A device-code link that was started and is neither completed nor abandoned.
struct PendingLink {
  std::string device_code;
  std::string request_id;  // sent with every poll of this link
};

// The connector's cached access token and pending link; never written anywhere.
struct ConnectorState {
  std::optional<CachedAccessToken> access_token;
  std::optional<PendingLink> pending_link;
};

// What the connector needs from outside the core. The shell builds it once at start-up,
// before the first command runs; tests build their own with a local server and a fake clock.
struct DocumentsServices {
  os::KeychainAccess keychain;
  http::ClientFactory http;
  DocumentsSettings settings;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// The connector's own token cache and refresh lock, independent of the account session. The
// refresh lock is always taken before the cache lock; the cache lock is held only for single
// reads or replacements, never across network or keychain work.
struct DocumentsConnectorState {
  std::shared_ptr<async::Mutex<ConnectorState>> state =
      std::make_shared<async::Mutex<ConnectorState>>();
  std::shared_ptr<async::AsyncMutex> refresh_lock = std::make_shared<async::AsyncMutex>();
  // Installed once at start-up, before any command runs; read-only afterwards.
  std::shared_ptr<const DocumentsServices> services;
};

}  // namespace tavelo::documents
