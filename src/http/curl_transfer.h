#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "common/result.h"
#include "http/client.h"
#include "http/request.h"

namespace tavelo::http::detail {

// One request on its own curl handles. `run` blocks the calling thread (a blocking-pool
// thread) until the exchange ends; `cancel` may be called from any thread and ends it at once.
class CurlTransfer {
 public:
  CurlTransfer(const ClientOptions& options, const TransportOptions* transport, Request request);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  void run();
  void cancel();
  [[nodiscard]] Result<Response> take_result();

 private:
  struct Handles;
  Result<void> prepare(const ClientOptions& options, const TransportOptions* transport);
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_read(char* data, std::size_t size, std::size_t count, void* self);

  Request request_;
  Response response_;
  std::unique_ptr<Handles> handles_;
  std::atomic<bool> cancelled_{false};
  std::string setup_error_;
  std::string sink_error_;
  std::string error_;
  std::size_t body_offset_ = 0;  // of an in-memory request body
  std::uint64_t file_remaining_ = 0;
  bool done_ = false;
};

}  // namespace tavelo::http::detail
