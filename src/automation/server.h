#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "async/net.h"
#include "async/watch.h"
#include "automation/boot_clock.h"

namespace tavelo {
class AppHandle;
}

namespace tavelo::automation {

// What a grant's server owns; enable hands it over by move.
struct ServerStart {
  boost::asio::ip::tcp::acceptor listener;
  AppHandle* app;
  std::string token;
  std::string grant_id;
  BootClock::time_point expiry;
  async::WatchReceiver<bool> shutdown;
};

// Accepts connections until the grant is shut down, expires or the listener fails; then
// removes its grant if that is still the current one. Runs detached on its own strand.
void start_server(ServerStart start);

}  // namespace tavelo::automation
