#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "http/client.h"
#include "http/request.h"

namespace tavelo::http::detail {

class CurlShared;

// One request on its own curl easy handle; the engine's pool lets it reuse a connection to the
// same host and port that an earlier request left open. It is set up on the caller's thread;
// from then on only the engine's strand touches it, until `finish` or `finish_with`, after
// which the awaiting task reads the result.
class CurlTransfer {
 public:
  // `proxy`: the one to take (empty for none), as the system's settings name it; none goes
  // around every proxy.
  CurlTransfer(const ClientOptions& options, const TransportOptions* transport,
               std::shared_ptr<CurlShared> shared, Request request,
               std::optional<std::string> proxy);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  [[nodiscard]] CURL* easy() const;
  // Why the transfer cannot start, empty when it can.
  [[nodiscard]] const std::string& setup_error() const { return setup_error_; }

  // The exchange ended with curl's result.
  void finish(CURLcode result);
  // The exchange ended without curl's verdict (cancelled, or never started).
  void finish_with(std::string error) { error_ = std::move(error); }

  [[nodiscard]] Result<Response> take_result();

 private:
  struct Handles;
  Result<void> prepare(const ClientOptions& options, const TransportOptions* transport,
                       const std::optional<std::string>& proxy);
  Result<void> prepare_file_body(const FileBody& file);
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_read(char* data, std::size_t size, std::size_t count, void* self);
  static int on_seek(void* self, curl_off_t offset, int origin);
  static int on_prereq(void* self, char* remote_ip, char* local_ip, int remote_port,
                       int local_port);

  Request request_;
  Response response_;
  std::shared_ptr<CurlShared> shared_;  // outlives the handle attached to it
  std::unique_ptr<Handles> handles_;
  std::string setup_error_;
  std::string callback_error_;  // the sink's or the head check's own text
  std::string error_;
  bool awaiting_answer_ = false;       // a request went out and no response head has come yet
  bool attempt_over_http2_ = false;    // the latest attempt's connection speaks HTTP/2
  bool resent_after_refusal_ = false;  // once, after the server refused its stream
  std::size_t body_offset_ = 0;        // of an in-memory request body
  std::uint64_t file_position_ = 0;
  std::uint64_t file_remaining_ = 0;
  std::uint64_t file_start_ = 0;  // the body's range in its file
  std::uint64_t file_length_ = 0;
};

}  // namespace tavelo::http::detail
