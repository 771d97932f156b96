#pragma once

// The updater facility: checks the update feed and downloads, verifies and installs packages.
// Qt-only (network); the feed format, signature check and installation are Qt-free in
// distribution/.

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "async/runtime.h"
#include "distribution/minisign.h"
#include "distribution/update_manifest.h"
#include "lib/ipc.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tavelo::shell {

struct UpdaterOptions {
  // URL templates with {{target}} and {{arch}}; the first is asked.
  std::vector<std::string> endpoints;
  // The only host the updater talks to.
  std::string update_host;
  std::string public_key;  // Base64 of the minisign public-key file
  std::string current_version;
  std::string program_name;       // the package name release signatures carry
  std::filesystem::path program;  // the file an installed update replaces
  // Sends a request, already checked against `update_host`, elsewhere; none in the product.
  std::function<void(QNetworkRequest&)> route_request;
};

using EventSink = std::function<void(const std::string& event, const Json& payload)>;

class Updater final : public QObject {
  Q_OBJECT
 public:
  Updater(UpdaterOptions options, async::Runtime& runtime, QObject* parent);

  // Main thread. `plugin:updater|check` {target, allowDowngrades, timeout}: the offered update's
  // metadata with a handle id `rid`, or null when the feed offers nothing. Only this platform's
  // targets are asked, and a downgrade is offered only as a rollback cleared for this version.
  void check(const Json& args, ReplyChannel reply);
  // Main thread. `plugin:updater|download_and_install` {rid, onEvent}: downloads the package,
  // reporting "Started", "Progress" and "Finished" to the page event named by `onEvent`, and
  // installs it once its signature verifies.
  void download_and_install(const Json& args, ReplyChannel reply, EventSink emit);
  // Main thread. `plugin:resources|close` {rid}: releases a handle.
  [[nodiscard]] IpcReply close(const Json& args);

 private:
  // Starts the request and hands its reply to `then`, once the request's proxy is known.
  void get(const std::string& url, int timeout_ms, std::function<void(QNetworkReply*)> then);
  void clear_staging();

  UpdaterOptions options_;
  async::Runtime& runtime_;
  QNetworkAccessManager* network_;
  std::map<std::int64_t, distribution::UpdateManifest> handles_;
  std::int64_t next_rid_ = 1;
};

}  // namespace tavelo::shell
