/*
 * Asks the update feed for a release and, in a separate step, fetches that release's package and
 * hands it over for verification and installation. A successful check() stores the parsed manifest
 * in handles_ under a fresh rid; download_and_install() works only with such a rid, and close()
 * drops the entry. Both requests go through get(), which passes the running reply to a callback
 * that connects the progress and finish handlers. Those handlers run later, so they capture what
 * they need by value and answer through a shared ReplyChannel. Staging cleanup and installation
 * are spawned on the runtime instead of blocking the caller.
 */
#include "updater.h"

#include <sys/utsname.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <functional>
#include <memory>

#include "config/update_endpoint.h"
#include "distribution/update_install.h"
#include "qt_system_proxy.h"

namespace tavelo::shell {

namespace {

// 1,048,576 bytes for the feed; the package limit below is 536,870,912 bytes. Exactly the limit
// still passes, since the handlers abort only above it.
constexpr qint64 kMaxFeedBytes = 1 << 20;
constexpr qint64 kMaxPackageBytes = qint64{512} << 20;
constexpr int kDefaultTimeoutMs = 30000;

// The kernel's machine name, such as "x86_64" or "aarch64". The feed URL and the release identity
// both take it from here, so they name the same architecture.
std::string machine_arch() {
  struct utsname name {};
  return ::uname(&name) == 0 ? std::string(name.machine) : std::string("x86_64");
}

// Marks a reply aborted for its size, which Qt reports as a cancelled operation.
constexpr const char* kTooLarge = "tavelo.too_large";
// Qt names a refused certificate only in its own (translated) words: the reply keeps the fact.
constexpr const char* kCertificateRefused = "tavelo.certificate_refused";

// Fixed English words for the cause, since Qt's own description follows in the window's
// language and the page names the cause from these.
const char* unreachable_cause(QNetworkReply::NetworkError error, const QString& description) {
  switch (error) {
    case QNetworkReply::ProxyAuthenticationRequiredError:
      return "the proxy asks for a sign-in";
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
      return "the proxy refused the connection";
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:  // the transfer time-out
      return "no answer in time";
    default:
      // A tunnel the proxy refuses arrives as an unknown error; its description names the
      // proxy in every language Qt speaks here.
      return description.contains(QStringLiteral("proxy"), Qt::CaseInsensitive)
                 ? "the proxy refused the connection"
                 : "no connection";
  }
}

// Returns an empty string for success, which needs both no Qt error and a 2xx status; callers test
// for that before they read the body.
std::string network_error(QNetworkReply* reply) {
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() == QNetworkReply::NoError && status / 100 == 2) return {};
  // This has to come before the cause lookup: an abort for size is also OperationCanceledError,
  // which unreachable_cause() would report as "no answer in time".
  if (reply->property(kTooLarge).toBool()) return "The update server sent more than allowed.";
  // A proxy's refusal carries the proxy's status, not the update server's.
  const bool proxy = reply->error() >= QNetworkReply::ProxyConnectionRefusedError &&
                     reply->error() <= QNetworkReply::UnknownProxyError;
  // The status is 0 when no HTTP answer arrived. Qt numbers the proxy errors from 101 to 199, so a
  // proxy's 407, reported as error 105, skips this branch and is described as a proxy that wants a
  // sign-in.
  if (status != 0 && !proxy)
    return "The update server answered HTTP " + std::to_string(status) + ".";
  // The mark is read first because a failed TLS handshake has no case of its own in
  // unreachable_cause() and could end up as "no connection".
  const char* cause = reply->property(kCertificateRefused).toBool()
                          ? "the certificate was not accepted"
                          : unreachable_cause(reply->error(), reply->errorString());
  return std::string("Could not reach the update server (") + cause +
         "): " + reply->errorString().toStdString();
}

// Verifying and writing a package is blocking work: off the main thread.
async::Task<void> install_package(async::Runtime& runtime, std::shared_ptr<ReplyChannel> channel,
                                  distribution::MinisignPublicKey key, std::string signature,
                                  std::shared_ptr<std::vector<std::uint8_t>> bytes,
                                  distribution::ReleaseIdentity release,
                                  std::filesystem::path program) {
  // The lambda may capture by reference because the coroutine takes these parameters by value:
  // they live in its frame, which stays alive while co_await waits for the blocking work. The
  // bytes are shared for the same reason, as the network reply is gone by then.
  auto installed = co_await runtime.run_blocking([&] {
    return distribution::install_verified_update(key, signature, *bytes, release, program);
  });
  channel->send(installed ? IpcReply::value(Json(nullptr)) : IpcReply::error(installed.error()));
}

async::Task<void> remove_staging(async::Runtime& runtime, std::filesystem::path program) {
  co_await runtime.run_blocking([&] { distribution::remove_stale_staging(program); });
}

}  // namespace

Updater::Updater(UpdaterOptions options, async::Runtime& runtime, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      runtime_(runtime),
      network_(new QNetworkAccessManager(this)) {
  clear_staging();
}

// An empty program path means there is nothing to clean up. The task gets its own copy of the
// path, since it can outlive this call.
void Updater::clear_staging() {
  if (!options_.program.empty()) runtime_.spawn(remove_staging(runtime_, options_.program));
}

// `then` must connect its handlers before it returns: the reply's signals come from the event loop
// afterwards, and a finish with no handler connected would leave the caller without an answer.
void Updater::get(const std::string& url, int timeout_ms,
                  std::function<void(QNetworkReply*)> then) {
  const QUrl target(QString::fromStdString(url));
  // Once its proxy is known: Qt asks for it when the request starts and takes what it gets.
  when_proxy_known(target, *this, [this, target, timeout_ms, then = std::move(then)] {
    QNetworkRequest request(target);
    // A redirect may not leave the update host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    // Qt counts this from the last bytes transferred, not from the start, so a large package may
    // take far longer than 30 seconds as long as data keeps arriving.
    request.setTransferTimeout(timeout_ms);
    // Runs after the redirect policy and time-out are set, so the hook sees the complete request
    // and has the last word on it.
    if (options_.route_request) options_.route_request(request);
    QNetworkReply* reply = network_->get(request);
    // Only records the fact. Without a call to ignoreSslErrors() Qt still fails the request, and
    // network_error() later reads the mark.
    connect(reply, &QNetworkReply::sslErrors, reply,
            [reply] { reply->setProperty(kCertificateRefused, true); });
    then(reply);
  });
}

void Updater::check(const Json& args, ReplyChannel reply) {
  if (options_.endpoints.empty()) {
    reply.send(IpcReply::error("The updater has no endpoint."));
    return;
  }
  clear_staging();
  auto target = args.find("target");
  auto allow = args.find("allowDowngrades");
  auto timeout = args.find("timeout");
  // Optional arguments that are missing or of the wrong type fall back to a default here and below
  // instead of failing the command.
  const std::string target_text =
      target != args.end() && target->is_string() ? target->get<std::string>() : "";
  auto channel_of_target = distribution::parse_update_target(target_text);
  if (!channel_of_target) {
    reply.send(IpcReply::error(channel_of_target.error()));
    return;
  }
  const bool allow_downgrades = allow != args.end() && allow->is_boolean() && allow->get<bool>();
  // Limited in 64 bits before the cast, so a huge number cannot wrap in an int: 900000 becomes
  // 600000. A negative or fractional value is not an unsigned number and gives 30000.
  const int timeout_ms =
      timeout != args.end() && timeout->is_number_unsigned()
          ? static_cast<int>(std::min<std::uint64_t>(timeout->get<std::uint64_t>(), 600000))
          : kDefaultTimeoutMs;

  const std::string url =
      config::update_endpoint_url(options_.endpoints.front(), target_text, machine_arch());
  // Checked on the finished URL, because the caller's target text has become part of it.
  if (auto allowed = config::check_update_url(url, options_.update_host); !allowed) {
    reply.send(IpcReply::error(allowed.error()));
    return;
  }
  // std::function needs a copyable callable, so the channel is shared: however often the callbacks
  // are copied, they all answer through the same one.
  auto channel = std::make_shared<ReplyChannel>(std::move(reply));
  get(url, timeout_ms,
      [this, channel, allow_downgrades,
       update_channel = *channel_of_target](QNetworkReply* answer) {
        connect(answer, &QNetworkReply::downloadProgress, answer,
                [answer](qint64 received, qint64) {
                  if (received > kMaxFeedBytes) {
                    // Set before abort(), which brings on finished(): the handler there tells a
                    // size abort from a time-out by this mark.
                    answer->setProperty(kTooLarge, true);
                    answer->abort();
                  }
                });
        connect(answer, &QNetworkReply::finished, this,
                [this, answer, channel, allow_downgrades, update_channel] {
                  // Deferred, because this runs inside the reply's own signal; the reply stays
                  // readable until control is back in the event loop.
                  answer->deleteLater();
                  // Looked at before network_error(), which would turn a 404 into an error
                  // message.
                  const int status =
                      answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                  // No feed entry for this target is "nothing offered".
                  if (status == 204 || status == 404) {
                    channel->send(IpcReply::value(Json(nullptr)));
                    return;
                  }
                  if (auto error = network_error(answer); !error.empty()) {
                    channel->send(IpcReply::error(error));
                    return;
                  }
                  const QByteArray body = answer->readAll();
                  auto manifest = distribution::parse_update_manifest(
                      std::string_view(body.constData(), body.size()));
                  if (!manifest) {
                    channel->send(IpcReply::error(manifest.error()));
                    return;
                  }
                  // Two levels of result: the outer one fails when the offer could not be decided,
                  // the inner bool says whether there is an offer. Only the first is an error for
                  // the caller; no offer is answered with null.
                  auto offered = distribution::update_offered(*manifest, options_.current_version,
                                                              update_channel, allow_downgrades);
                  if (!offered) {
                    channel->send(IpcReply::error(offered.error()));
                    return;
                  }
                  if (!*offered) {
                    channel->send(IpcReply::value(Json(nullptr)));
                    return;
                  }
                  // Numbers only go up, so a released rid never comes to mean a later update.
                  const std::int64_t rid = next_rid_++;
                  OrderedJson result;
                  result["rid"] = rid;
                  result["currentVersion"] = options_.current_version;
                  result["version"] = manifest->version;
                  result["date"] = manifest->date ? Json(*manifest->date) : Json(nullptr);
                  result["body"] = manifest->body ? Json(*manifest->body) : Json(nullptr);
                  result["rawJson"] = manifest->raw;
                  // Comes after the result is filled, since the move empties the manifest the
                  // fields were copied from. It also precedes the answer, so the rid is valid as
                  // soon as the caller learns it.
                  handles_.emplace(rid, std::move(*manifest));
                  channel->send(IpcReply::value(result));
                });
      });
}

void Updater::download_and_install(const Json& args, ReplyChannel reply, EventSink emit) {
  auto rid = args.find("rid");
  if (rid == args.end() || !rid->is_number_integer()) {
    reply.send(IpcReply::error("invalid args `rid` for command `download_and_install`"));
    return;
  }
  auto handle = handles_.find(rid->get<std::int64_t>());
  if (handle == handles_.end()) {
    reply.send(IpcReply::error("The update handle is unknown or was released."));
    return;
  }
  auto on_event = args.find("onEvent");
  const std::string event =
      on_event != args.end() && on_event->is_string() ? on_event->get<std::string>() : "";
  // Holds copies of the sink and the event name because it is called long after this method has
  // returned. Null data leaves the key out: "Finished" is sent as {"event": "Finished"}, while
  // "Progress" carries {"data": {"chunkLength": n}} as well.
  auto notify = [emit, event](const char* kind, Json data) {
    if (event.empty() || !emit) return;
    Json payload = {{"event", kind}};
    if (!data.is_null()) payload["data"] = std::move(data);
    emit(event, payload);
  };

  // A copy, so a close() during the download does not pull the manifest away. The handle itself
  // stays, and a failed download can be tried again with the same rid.
  const distribution::UpdateManifest manifest = handle->second;
  // The package URL comes from the feed's content, so the host check made for the feed's own URL
  // does not cover it.
  if (auto allowed = config::check_update_url(manifest.url, options_.update_host); !allowed) {
    reply.send(IpcReply::error(allowed.error()));
    return;
  }
  // Parsed before the request, so an unusable key fails at once and not after a whole download.
  auto key = distribution::parse_minisign_public_key(options_.public_key);
  if (!key) {
    reply.send(IpcReply::error(key.error()));
    return;
  }

  auto channel = std::make_shared<ReplyChannel>(std::move(reply));
  get(manifest.url, kDefaultTimeoutMs,
      [this, channel, notify, manifest, key = *key](QNetworkReply* answer) {
        // Shared because both handlers use `started`, and because a lambda that is not mutable
        // could not change its own copies.
        auto started = std::make_shared<bool>(false);
        auto last = std::make_shared<qint64>(0);
        connect(answer, &QNetworkReply::downloadProgress, this,
                [answer, notify, started, last](qint64 received, qint64 total) {
                  // Testing the announced total as well ends an oversized download at its first
                  // progress report. The total is -1 when the server gives no length; then only
                  // the received count limits it.
                  if (received > kMaxPackageBytes || total > kMaxPackageBytes) {
                    answer->setProperty(kTooLarge, true);
                    answer->abort();
                    return;
                  }
                  if (!*started) {
                    *started = true;
                    notify("Started", total > 0 ? Json{{"contentLength", total}} : Json::object());
                  }
                  // Qt reports running totals while the page gets differences: 1000 and then 2500
                  // bytes received are sent as chunks of 1000 and 1500. A repeated total sends
                  // nothing.
                  if (received > *last) {
                    notify("Progress", Json{{"chunkLength", received - *last}});
                    *last = received;
                  }
                });
        connect(answer, &QNetworkReply::finished, this,
                [this, answer, channel, notify, started, manifest, key] {
                  answer->deleteLater();
                  if (auto error = network_error(answer); !error.empty()) {
                    channel->send(IpcReply::error(error));
                    return;
                  }
                  // A body that raised no progress signal still gets its "Started", so the page
                  // sees that event before "Finished". "Finished" ends the download only; the
                  // outcome of the installation comes with the reply.
                  if (!*started) notify("Started", Json::object());
                  notify("Finished", Json(nullptr));
                  const QByteArray body = answer->readAll();
                  auto bytes =
                      std::make_shared<std::vector<std::uint8_t>>(body.begin(), body.end());
                  auto release = distribution::offered_release(
                      manifest, options_.current_version, options_.program_name, machine_arch());
                  if (!release) {
                    channel->send(IpcReply::error(release.error()));
                    return;
                  }
                  runtime_.spawn(install_package(runtime_, channel, key, manifest.signature, bytes,
                                                 std::move(*release), options_.program));
                });
      });
}

IpcReply Updater::close(const Json& args) {
  auto rid = args.find("rid");
  if (rid == args.end() || !rid->is_number_integer()) {
    return IpcReply::error("invalid args `rid` for command `close`");
  }
  // Erasing an unknown rid does nothing, so closing a handle twice also answers null.
  handles_.erase(rid->get<std::int64_t>());
  return IpcReply::value(Json(nullptr));
}

}  // namespace tavelo::shell
