#include "http/curl_transfer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "http/connection_reuse.h"
#include "http/curl_shared.h"

namespace tavelo::http::detail {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// A response body held in memory stops here: far above any answer the service gives, so only
// a faulty or hostile server reaches it. Larger downloads go to a sink (`Request::on_body`).
constexpr std::size_t kMaxHeldBody = 32 * 1024 * 1024;

// Methods whose repeat does no more than the first request did (RFC 9110).
bool is_idempotent(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE" ||
         method == "PUT" || method == "DELETE";
}

// Whether the connection a transfer is about to use speaks HTTP/2, as its TLS handshake chose.
bool negotiated_http2(CURL* easy) {
  curl_tlssessioninfo* tls = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_TLS_SSL_PTR, &tls) != CURLE_OK || !tls ||
      tls->backend != CURLSSLBACKEND_OPENSSL || !tls->internals) {
    return false;
  }
  const unsigned char* protocol = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(static_cast<SSL*>(tls->internals), &protocol, &length);
  return length == 2 && protocol[0] == 'h' && protocol[1] == '2';
}

// Kept connections that may have died unseen (too long idle, from before a suspend or a
// network change) are not taken.
bool reuse_only_live_connections(CURL* easy) {
  const auto idle = allowed_connection_idle();
  return idle ? curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(idle->count())) ==
                    CURLE_OK
              : curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

struct CurlTransfer::Handles {
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  curl_slist* connect_to = nullptr;
  int owned_fd = -1;  // a body file opened here by path
  int body_fd = -1;   // where the body file is read from
  char error[CURL_ERROR_SIZE] = {};

  ~Handles() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(connect_to);
    if (owned_fd >= 0) ::close(owned_fd);
  }
};

CurlTransfer::CurlTransfer(const ClientOptions& options, const TransportOptions* transport,
                           std::shared_ptr<CurlShared> shared, Request request,
                           std::optional<std::string> proxy)
    : request_(std::move(request)), shared_(std::move(shared)) {
  handles_ = std::make_unique<Handles>();
  if (auto prepared = prepare(options, transport, proxy); !prepared) {
    setup_error_ = prepared.error();
  }
}

CurlTransfer::~CurlTransfer() = default;

CURL* CurlTransfer::easy() const { return handles_->easy; }

Result<void> CurlTransfer::prepare(const ClientOptions& options, const TransportOptions* transport,
                                   const std::optional<std::string>& proxy) {
  if (!handles_->easy) return fail("the HTTP client could not be created");
  if (!is_token(request_.method)) return fail("invalid HTTP method");
  for (const auto& header : request_.headers) {
    if (auto checked = check_header(header); !checked) return checked;
  }
  CURL* easy = handles_->easy;
  const auto set = [easy](CURLoption option, auto value) {
    return curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  // The path goes out exactly as the caller checked it: curl would otherwise remove dot
  // segments and reach another endpoint than the one judged.
  bool ok =
      set(CURLOPT_URL, request_.url.c_str()) && set(CURLOPT_PATH_AS_IS, 1L) &&
      set(CURLOPT_PROTOCOLS_STR, "https") && set(CURLOPT_REDIR_PROTOCOLS_STR, "https") &&
      set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_ERRORBUFFER, handles_->error) &&
      // A transfer that ends during its name lookup leaves the lookup thread to finish on its
      // own instead of joining it on the engine's strand, which would hold up every other
      // transfer until a slow DNS server answers.
      set(CURLOPT_QUICK_EXIT, 1L) &&
      set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count())) &&
      set(CURLOPT_CONNECTTIMEOUT_MS,
          static_cast<long>(options.connect_timeout ? options.connect_timeout->count() : 0)) &&
      set(CURLOPT_USERAGENT, options.user_agent.c_str()) &&
      set(CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L) &&
      set(CURLOPT_MAXREDIRS, 10L) && shared_ && shared_->attach(easy) &&
      set(CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header) && set(CURLOPT_HEADERDATA, this) &&
      set(CURLOPT_WRITEFUNCTION, &CurlTransfer::on_write) && set(CURLOPT_WRITEDATA, this) &&
      set(CURLOPT_PREREQFUNCTION, &CurlTransfer::on_prereq) && set(CURLOPT_PREREQDATA, this) &&
      set(CURLOPT_PRIVATE, this);
  if (!ok) return fail("the HTTP client could not be configured");
  if (!reuse_only_live_connections(easy)) return fail("the HTTP client could not be configured");
  // The proxy the settings name, or none at all: an empty one stops curl from reading the
  // environment on its own, which the settings' lookup has read already.
  if (!(proxy ? set(CURLOPT_PROXY, proxy->c_str()) : set(CURLOPT_NOPROXY, "*"))) {
    return fail("the HTTP client could not be configured");
  }

  if (transport) {
    for (const auto& mapping : transport->connect_to) {
      handles_->connect_to = curl_slist_append(handles_->connect_to, mapping.c_str());
    }
    if (!set(CURLOPT_CONNECT_TO, handles_->connect_to)) {
      return fail("the HTTP client could not be configured");
    }
  }

  // Headers go out in the caller's order; curl's own Expect and default Content-Type are off.
  bool has_content_type = false;
  for (const auto& header : request_.headers) {
    if (equal_ignoring_case(header.name, "Content-Type")) has_content_type = true;
    const std::string line =
        header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
    handles_->headers = curl_slist_append(handles_->headers, line.c_str());
  }
  handles_->headers = curl_slist_append(handles_->headers, "Expect:");
  if (!has_content_type) {
    handles_->headers = curl_slist_append(handles_->headers, "Content-Type:");
  }
  if (!set(CURLOPT_HTTPHEADER, handles_->headers)) return fail("invalid HTTP headers");

  const std::string& method = request_.method;
  if (method == "HEAD") {
    if (request_.body) return fail("a HEAD request cannot carry a body");
    ok = set(CURLOPT_NOBODY, 1L);
  } else if (!request_.body) {
    if (method == "GET") {
      ok = set(CURLOPT_HTTPGET, 1L);
    } else if (method == "POST") {
      ok = set(CURLOPT_POST, 1L) && set(CURLOPT_POSTFIELDS, "") &&
           set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    } else {
      ok = set(CURLOPT_CUSTOMREQUEST, method.c_str());
    }
  } else {
    ok = set(CURLOPT_POST, 1L) && (method == "POST" || set(CURLOPT_CUSTOMREQUEST, method.c_str()));
    if (const auto* text = std::get_if<std::string>(&*request_.body)) {
      ok = ok && set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text->size())) &&
           set(CURLOPT_READFUNCTION, &CurlTransfer::on_read) && set(CURLOPT_READDATA, this);
    } else {
      if (auto file = prepare_file_body(std::get<FileBody>(*request_.body)); !file) return file;
      ok = ok && set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(file_remaining_)) &&
           set(CURLOPT_READFUNCTION, &CurlTransfer::on_read) && set(CURLOPT_READDATA, this);
    }
    // A redirect that keeps the body, or a request of an idempotent method sent again on a new
    // connection (see `on_prereq`), reads the body from its start.
    ok = ok && set(CURLOPT_SEEKFUNCTION, &CurlTransfer::on_seek) && set(CURLOPT_SEEKDATA, this);
  }
  if (!ok) return fail("the HTTP client could not be configured");
  return {};
}

Result<void> CurlTransfer::prepare_file_body(const FileBody& file) {
  int fd = file.fd;
  if (fd < 0) {
    handles_->owned_fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handles_->owned_fd < 0) return fail("the request body file cannot be read");
    fd = handles_->owned_fd;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return fail("the request body file cannot be read");
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (file.offset > size) return fail("the request body range lies outside the file");
  file_remaining_ = file.length ? *file.length : size - file.offset;
  if (file_remaining_ > size - file.offset) {
    return fail("the request body range lies outside the file");
  }
  handles_->body_fd = fd;
  file_position_ = file.offset;
  file_start_ = file.offset;
  file_length_ = file_remaining_;
  return {};
}

void CurlTransfer::finish(CURLcode result) {
  if (result == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(handles_->easy, CURLINFO_RESPONSE_CODE, &status);
    response_.status = static_cast<int>(status);
  } else if (!callback_error_.empty()) {
    error_ = callback_error_;
  } else {
    const std::string detail =
        handles_->error[0] ? std::string(handles_->error) : curl_easy_strerror(result);
    error_ = "error sending request: " + detail;
  }
}

Result<Response> CurlTransfer::take_result() {
  if (!error_.empty()) return fail(error_);
  return std::move(response_);
}

std::size_t CurlTransfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new response begins (after a redirect or a 100 Continue): keep only the last one.
    transfer.response_.headers.clear();
    transfer.awaiting_answer_ = false;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.handles_->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && transfer.request_.on_head) {
      transfer.response_.status = static_cast<int>(status);
      if (auto judged = transfer.request_.on_head(transfer.response_); !judged) {
        transfer.callback_error_ = judged.error();
        return 0;
      }
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.response_.headers.push_back(Header{std::string(trim(line.substr(0, colon))),
                                                std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t CurlTransfer::on_write(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  const std::string_view chunk(data, size * count);
  if (transfer.request_.on_body) {
    if (auto written = transfer.request_.on_body(chunk); !written) {
      transfer.callback_error_ = written.error();
      return 0;
    }
  } else if (transfer.response_.body.size() + chunk.size() > kMaxHeldBody) {
    std::string().swap(transfer.response_.body);
    transfer.callback_error_ = "error reading response: the body is larger than " +
                               std::to_string(kMaxHeldBody / (1024 * 1024)) +
                               " MiB, more than any answer of the service";
    return 0;
  } else {
    transfer.response_.body.append(chunk);
  }
  return chunk.size();
}

int CurlTransfer::on_prereq(void* self, char*, char*, int, int) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  // curl sends a request again on a new connection when a reused one closed before any answer
  // came. The server may have read and acted on it already: only an idempotent method may go
  // out twice; any other fails, and its caller's own rules decide whether to try again.
  // curl does the same for an HTTP/2 stream the server refused (REFUSED_STREAM, also each
  // stream a GOAWAY left behind), which HTTP/2 promises was not processed: such a request goes
  // once more whatever its method. libcurl 7.88 names the refusal only in its verbose log, and
  // not at all on a reused connection; but an HTTP/2 attempt that failed any other way before
  // its answer left curl's failure text, and a refused one none.
  if (transfer.awaiting_answer_ && !is_idempotent(transfer.request_.method)) {
    const bool refused = transfer.attempt_over_http2_ && transfer.handles_->error[0] == '\0';
    if (!refused) {
      transfer.callback_error_ =
          "error sending request: the connection closed before the service answered, and the "
          "request is not sent again because the service may have received it";
      return CURL_PREREQFUNC_ABORT;
    }
    if (transfer.resent_after_refusal_) {
      transfer.callback_error_ =
          "error sending request: the service refused the request twice without processing "
          "it, so it did not receive it";
      return CURL_PREREQFUNC_ABORT;
    }
    transfer.resent_after_refusal_ = true;
  }
  transfer.attempt_over_http2_ = negotiated_http2(transfer.handles_->easy);
  transfer.awaiting_answer_ = true;
  return CURL_PREREQFUNC_OK;
}

int CurlTransfer::on_seek(void* self, curl_off_t offset, int origin) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
  const auto at = static_cast<std::uint64_t>(offset);
  if (const auto* text = std::get_if<std::string>(&*transfer.request_.body)) {
    if (at > text->size()) return CURL_SEEKFUNC_FAIL;
    transfer.body_offset_ = static_cast<std::size_t>(at);
    return CURL_SEEKFUNC_OK;
  }
  if (at > transfer.file_length_) return CURL_SEEKFUNC_FAIL;
  transfer.file_position_ = transfer.file_start_ + at;
  transfer.file_remaining_ = transfer.file_length_ - at;
  return CURL_SEEKFUNC_OK;
}

std::size_t CurlTransfer::on_read(char* data, std::size_t size, std::size_t count, void* self) {
  auto& transfer = *static_cast<CurlTransfer*>(self);
  const std::size_t room = size * count;
  if (const auto* text = std::get_if<std::string>(&*transfer.request_.body)) {
    const std::size_t n = std::min(room, text->size() - transfer.body_offset_);
    std::copy_n(text->data() + transfer.body_offset_, n, data);
    transfer.body_offset_ += n;
    return n;
  }
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(room, transfer.file_remaining_));
  if (want == 0) return 0;
  // pread keeps the descriptor's own offset alone, so a caller's descriptor can be shared.
  ssize_t n = 0;
  do {
    n = ::pread(transfer.handles_->body_fd, data, want,
                static_cast<off_t>(transfer.file_position_));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    transfer.callback_error_ = "the request body file could not be read to its end";
    return CURL_READFUNC_ABORT;  // a read error, or the file shrank under us
  }
  transfer.file_position_ += static_cast<std::uint64_t>(n);
  transfer.file_remaining_ -= static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

}  // namespace tavelo::http::detail
