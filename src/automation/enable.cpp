/*
 * Replaces the current automation grant with a new one. The lifecycle lock is held to the end, so
 * another enable, a revoke command or the old server's cleanup cannot interleave. Input,
 * membership and listener are settled before the old grant is revoked, so a failure up to there
 * leaves it in place; a later failure leaves no grant. The credential is stored first, then the
 * slot is filled, and the server starts last.
 */
#include "automation/enable.h"

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "automation/grant_lifecycle.h"
#include "automation/random_ids.h"
#include "automation/server.h"
#include "lib/app_handle.h"
#include "lib/app_states.h"
#include "tavelo/automation_protocol/connection_credential.h"
#include "tavelo/automation_protocol/request.h"

namespace tavelo::automation {

namespace {

namespace net = boost::asio;
namespace protocol = automation_protocol;

async::Task<Result<void>> store_credential(std::shared_ptr<const AutomationServices> services,
                                           std::string text) {
  if (!services->keychain) co_return fail(kStorageUnavailable);
  try {
    const os::KeychainAccess keychain(services->keychain, services->blocking);
    std::string service = kCredentialKeychainService;
    std::string account = kCredentialKeychainAccount;
    auto opened = co_await keychain.open(service, account);
    if (!opened) co_return fail(kStorageUnavailable);
    auto written = co_await keychain.write(service, account, std::move(text));
    if (!written) co_return fail("Local automation credential could not be saved.");
    co_return Result<void>();
  } catch (const std::exception&) {
    co_return fail("Credential storage failed.");
  }
}

// An empty id is refused like a missing one, because dispatch later compares the recorded id with
// the one in a fresh bootstrap.
Result<std::string> membership_of(const Json& bootstrap) {
  const Json::json_pointer pointer("/currentMembership/membershipId");
  if (!bootstrap.contains(pointer)) return fail("Workspace membership is unavailable.");
  const Json& id = bootstrap.at(pointer);
  if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
    return fail("Workspace membership is unavailable.");
  }
  return id.get<std::string>();
}

}  // namespace

async::Task<Result<GrantStatus>> tavelo_automation_enable(AppHandle& app, GrantConfig config) {
  AutomationState& state = app.states().automation;
  auto services = state.services;
  auto lifecycle = co_await state.lifecycle_lock.lock();

  // Both bounds are inclusive: 1 and 480 pass, 0 and 481 do not.
  if (config.duration_minutes < 1 || config.duration_minutes > 480 || config.capabilities.empty() ||
      config.capabilities.size() > protocol::capability_count) {
    co_return fail("Choose capabilities and a duration between 1 and 480 minutes.");
  }
  if (!services || !services->workspace) co_return fail(kStorageUnavailable);

  protocol::Request bootstrap_request;
  bootstrap_request.version = 1;
  bootstrap_request.request_id = random_uuid_v4();
  bootstrap_request.workspace_id = config.workspace_id;
  bootstrap_request.operation.value = protocol::WorkspaceGet{};
  auto call = bootstrap_request.api_call();
  if (!call) co_return call.failure();
  if (!*call) co_return fail("Missing bootstrap request.");

  std::string method = (*call)->method;
  std::string path = (*call)->path;
  Json body = (*call)->body;
  auto bootstrap = co_await services->workspace->request(
      app.states(), config.workspace_id, std::move(method), std::move(path), std::move(body));
  if (!bootstrap) co_return bootstrap.failure();
  auto membership = membership_of(*bootstrap);
  if (!membership) co_return membership.failure();

  const auto executor = co_await net::this_coro::executor;
  net::ip::tcp::acceptor listener(executor);
  boost::system::error_code error;
  // Port 0 lets the system pick a free port, which is read back through `local_endpoint` and put
  // into the credential. The loopback address keeps the listener out of reach of other machines.
  const net::ip::tcp::endpoint loopback(net::ip::address_v4::loopback(), 0);
  listener.open(loopback.protocol(), error);
  // Each step runs only if the one before it succeeded, so `error` keeps the first failure.
  if (!error) listener.bind(loopback, error);
  if (!error) listener.listen(net::socket_base::max_listen_connections, error);
  if (error) co_return fail("Local automation listener could not start.");
  const auto local = listener.local_endpoint(error);
  if (error) {
    listener.close(error);
    co_return fail("Local automation address is unavailable.");
  }

  std::string token = random_connection_token();
  // The same lifetime is added to both clocks: 90 minutes give 5400 seconds on the Unix time and
  // on the boot clock.
  const std::uint64_t lifetime_seconds = std::uint64_t{config.duration_minutes} * 60;
  const std::uint64_t expires_at_unix = now_unix() + lifetime_seconds;
  const BootClock::time_point expiry =
      BootClock::now() + std::chrono::seconds(static_cast<std::int64_t>(lifetime_seconds));
  protocol::ConnectionCredential credential{local.port(), token, config.workspace_id,
                                            expires_at_unix};

  // This function already holds `lifecycle_lock`, so it needs the variant that does not take it.
  // If the deletion fails, the old grant is gone all the same and no new one is made.
  auto cleared = co_await revoke_grant_locked(state);
  if (!cleared) {
    listener.close(error);
    co_return cleared.failure();
  }

  std::string encoded;
  try {
    encoded = credential.serialize();
  } catch (const std::exception&) {
    listener.close(error);
    co_return fail("Credential encoding failed.");
  }
  // The listener is already open, so a client that reads the credential at once can connect and
  // wait in the backlog until the server accepts.
  auto stored = co_await store_credential(services, std::move(encoded));
  if (!stored) {
    listener.close(error);
    co_return stored.failure();
  }

  // A fresh id lets the server of an older grant see that the slot is no longer its own and leave
  // the new grant alone.
  std::string grant_id = random_uuid_v4();
  // The sender lives in the grant and the receiver goes to the server, which ends on a new value
  // or when the sender is gone.
  auto [sender, receiver] = async::make_watch(false);
  {
    // The scope gives the grant lock back because the status call below takes the same lock.
    auto slot = co_await state.grant.lock();
    *slot = Grant{grant_id,
                  config.workspace_id,
                  std::move(membership).value(),
                  config.capabilities,
                  expiry,
                  std::move(sender),
                  expires_at_unix};
  }
  GrantStatus status = co_await tavelo_automation_status(state);
  start_server(ServerStart{std::move(listener), &app, std::move(token), std::move(grant_id), expiry,
                           std::move(receiver)});
  co_return status;
}

}  // namespace tavelo::automation
