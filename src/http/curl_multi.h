#pragma once

#include <functional>
#include <memory>

#include "async/net.h"

namespace tavelo::http::detail {

class CurlTransfer;

// Runs transfers on one curl multi handle driven by the task runtime: curl names the sockets
// to watch and its next deadline, Asio waits for them and hands each event back to
// curl_multi_socket_action. A transfer in flight holds no thread. Every curl call happens on
// the engine's own strand.
class CurlMulti {
 public:
  // Any thread.
  [[nodiscard]] static std::shared_ptr<CurlMulti> create(async::Executor executor);
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  // Any thread. Starts the transfer; `done` runs on the engine's strand once it has ended,
  // whether completed, failed or cancelled.
  void start(std::shared_ptr<CurlTransfer> transfer, std::function<void()> done);

  // Any thread. Ends the transfer at once if it is still running; a no-op afterwards.
  void cancel(std::shared_ptr<CurlTransfer> transfer);

 private:
  struct State;
  explicit CurlMulti(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tavelo::http::detail
