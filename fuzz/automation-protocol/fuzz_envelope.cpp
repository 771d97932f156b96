// Reads arbitrary bytes as an envelope and, when they read, holds the promises the automation
// server relies on: both translations answer the same every time, an authorized request always
// translates, and every call path and deep link has the allowed shape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tavelo/automation_protocol/automation_protocol.h"

namespace protocol = tavelo::automation_protocol;

namespace {

// Aborting is what makes the fuzzer keep the input as a crash. The promise is printed first, so
// that the report says which one broke.
void require(bool condition, const char* promise) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
  }
}

// Spelled out in ASCII ranges, so the locale has no say.
bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Segments of identifier bytes joined by single slashes.
bool is_segment_path(std::string_view path) {
  // Together with the search for "//" this rules out empty segments: "posts/42" passes, "/posts",
  // "posts/" and "posts//42" do not.
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  if (path.find("//") != std::string_view::npos) return false;
  for (const char c : path) {
    if (c != '/' && !is_identifier_byte(c)) return false;
  }
  return true;
}

// Checks the characters, not the structure of pairs, so an empty query passes too.
bool is_form_query(std::string_view query) {
  for (const char c : query) {
    if (!is_identifier_byte(c) && c != '*' && c != '.' && c != '+' && c != '%' && c != '=' &&
        c != '&') {
      return false;
    }
  }
  return true;
}

// Applied to calls of authorized requests. Besides the checks, the call is serialized and dumped
// with the result thrown away: nlohmann's dump throws on text that is not UTF-8, and an uncaught
// exception ends the run like a broken promise.
void check_call(const protocol::Request& request, const protocol::ApiCall& call) {
  const std::string prefix = "/api/workspaces/v1/" + request.workspace_id + "/";
  require(call.path.starts_with(prefix), "call path starts with the workspace prefix");
  const std::string_view relative = std::string_view(call.path).substr(prefix.size());
  const std::size_t question = relative.find('?');
  // Without a "?" the position is npos, and substr then takes the whole remainder.
  require(is_segment_path(relative.substr(0, question)), "call path is plain segments");
  if (question != std::string_view::npos) {
    require(is_form_query(relative.substr(question + 1)), "query is form-encoded");
  }
  const bool read = call.method == "GET";
  require(read || call.method == "POST" || call.method == "PUT" || call.method == "DELETE",
          "method is one of four");
  // An equality, so it fails both for a GET with a body and for a write without one.
  require(read == call.body.is_null(), "reads carry no body, writes do");
  if (!read) {
    // The object test comes first because value() throws on other JSON types. A missing key reads
    // as an empty string.
    require(call.body.is_object() && call.body.value("clientRequestId", "") == request.request_id,
            "write bodies carry the request id");
  }
  (void)call.serialize().dump();
}

void check_link(const protocol::Request& request, const std::string& link) {
  const std::string prefix = "tavelo://workspace/" + request.workspace_id + "/";
  require(link.starts_with(prefix), "deep link starts with the workspace");
  // "?" and "%" are not segment characters, so a deep link has neither a query nor escapes.
  require(is_segment_path(std::string_view(link).substr(prefix.size())),
          "deep link is plain segments");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto envelope = protocol::read_envelope(body);
  // Bytes that are no envelope are an ordinary outcome, not a finding.
  if (!envelope) return 0;
  const protocol::Request& request = envelope->request;
  (void)envelope->token_matches("0123456789abcdef");

  const auto call = request.api_call();
  const auto again = request.api_call();
  // Success is compared before the contents, since only a successful result may be dereferenced
  // and only a failed one has an error.
  require(call.ok() == again.ok(), "api_call is deterministic");
  if (call.ok()) {
    require(*call == *again, "api_call is deterministic");
  } else {
    require(call.error() == again.error(), "api_call is deterministic");
  }
  const auto link = request.deep_link();
  const auto link_again = request.deep_link();
  require(link.ok() == link_again.ok() && (!link.ok() || *link == *link_again),
          "deep_link is deterministic");

  std::vector<protocol::Capability> everything;
  // Relies on the capabilities being numbered from 0 without gaps.
  for (std::size_t i = 0; i < protocol::capability_count; ++i) {
    everything.push_back(static_cast<protocol::Capability>(i));
  }
  // The request gets its own workspace and the full list of capabilities, so that as many inputs
  // as possible reach the checks below.
  const auto authorized = request.authorize(request.workspace_id, everything);
  if (authorized) {
    require(call.ok(), "an authorized request translates");
    require(link.ok(), "an authorized request has its deep link answer");
    const bool open = std::holds_alternative<protocol::Open>(request.operation.value);
    const bool local = open || std::holds_alternative<protocol::GrantGet>(request.operation.value);
    // Three cases follow: Open has a link and no call, GrantGet has neither, and the other
    // operations have a call and no link.
    require(call->has_value() != local, "exactly the local operations have no call");
    require(link->has_value() == open, "exactly \"open\" has a deep link");
    if (call->has_value()) check_call(request, **call);
    if (link->has_value()) check_link(request, **link);
    // A local operation answers with JSON null, the others with their serialized call; either has
    // to serialize as a response.
    const auto response = protocol::Response::success(
        request.request_id, call->has_value() ? (*call)->serialize() : nlohmann::json());
    (void)response.serialize();
  } else {
    (void)protocol::Response::rejected(request.request_id).serialize();
  }
  return 0;
}
