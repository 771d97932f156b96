#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tavelo::http {

struct Header {
  std::string name;
  std::string value;
  // Bearer tokens and other secrets: never written anywhere (this layer writes nothing, and
  // keeps it that way for these in particular).
  bool sensitive = false;
};

// A request body sent straight from a file, without loading it into memory.
struct FileBody {
  std::filesystem::path path;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> length;  // to the end of the file when absent
  // A file the caller has opened and checked already: the body is read from this descriptor,
  // never reopened by path, and `owner` keeps it open until the transfer ends.
  int fd = -1;
  std::shared_ptr<const void> owner = nullptr;
};

using RequestBody = std::variant<std::string, FileBody>;

// Receives the response body piece by piece; a failure stops the transfer with its text.
using BodySink = std::function<Result<void>(std::string_view chunk)>;

struct Response;
// Judges a response as soon as its head (status and headers) has arrived, before any body
// byte; a failure stops the transfer with its text.
using HeadCheck = std::function<Result<void>(const Response& head)>;

struct Request {
  std::string method = "GET";  // sent exactly as written
  std::string url;
  std::vector<Header> headers;
  std::optional<RequestBody> body;
  // When set, the response body goes here instead of into Response::body.
  BodySink on_body;
  // When set, called once the final head has arrived (after any 1xx interim answer).
  HeadCheck on_head = nullptr;
};

struct Response {
  int status = 0;
  std::vector<Header> headers;  // of the final response, in arrival order
  std::string body;

  // The first header of that name, compared case-insensitively.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;
};

// RFC 9110 token: method names and header field names.
[[nodiscard]] bool is_token(std::string_view text);

// Refuses a header name that is not a token and a value with CR, LF, NUL or another control
// character (tab is allowed), so nothing can be smuggled into the request.
[[nodiscard]] Result<void> check_header(const Header& header);

}  // namespace tavelo::http
