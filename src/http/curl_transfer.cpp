#include "http/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tavelo::http::detail {

namespace {

// curl's global state is made once, before the first handle, from whichever thread gets here.
void ensure_curl_global() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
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
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  curl_slist* connect_to = nullptr;
  std::FILE* file = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  ~Handles() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    curl_slist_free_all(connect_to);
    if (file) std::fclose(file);
  }
};

CurlTransfer::CurlTransfer(const ClientOptions& options, const TransportOptions* transport,
                           Request request)
    : request_(std::move(request)) {
  ensure_curl_global();
  handles_ = std::make_unique<Handles>();
  if (auto prepared = prepare(options, transport); !prepared) setup_error_ = prepared.error();
}

CurlTransfer::~CurlTransfer() = default;

Result<void> CurlTransfer::prepare(const ClientOptions& options,
                                   const TransportOptions* transport) {
  if (!handles_->easy || !handles_->multi) return fail("the HTTP client could not be created");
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
  bool ok = set(CURLOPT_URL, request_.url.c_str()) && set(CURLOPT_PATH_AS_IS, 1L) &&
            set(CURLOPT_PROTOCOLS_STR, "https") && set(CURLOPT_REDIR_PROTOCOLS_STR, "https") &&
            set(CURLOPT_NOSIGNAL, 1L) && set(CURLOPT_ERRORBUFFER, handles_->error) &&
            set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count())) &&
            set(CURLOPT_USERAGENT, options.user_agent.c_str()) &&
            set(CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L) &&
            set(CURLOPT_MAXREDIRS, 10L) && set(CURLOPT_FORBID_REUSE, 1L) &&
            set(CURLOPT_HEADERFUNCTION, &CurlTransfer::on_header) &&
            set(CURLOPT_HEADERDATA, this) && set(CURLOPT_WRITEFUNCTION, &CurlTransfer::on_write) &&
            set(CURLOPT_WRITEDATA, this);
  if (!ok) return fail("the HTTP client could not be configured");

  if (transport) {
    for (const auto& mapping : transport->connect_to) {
      handles_->connect_to = curl_slist_append(handles_->connect_to, mapping.c_str());
    }
    curl_blob ca{const_cast<char*>(transport->ca_pem.data()), transport->ca_pem.size(),
                 CURL_BLOB_COPY};
    ok = set(CURLOPT_CONNECT_TO, handles_->connect_to) && set(CURLOPT_NOPROXY, "*") &&
         (transport->ca_pem.empty() || set(CURLOPT_CAINFO_BLOB, &ca));
    if (!ok) return fail("the HTTP client could not be configured");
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
      const auto& file = std::get<FileBody>(*request_.body);
      std::error_code error;
      const auto size = std::filesystem::file_size(file.path, error);
      if (error) return fail("the request body file cannot be read: " + error.message());
      if (file.offset > size) return fail("the request body range lies outside the file");
      file_remaining_ = file.length ? *file.length : size - file.offset;
      if (file.offset + file_remaining_ > size) {
        return fail("the request body range lies outside the file");
      }
      handles_->file = std::fopen(file.path.c_str(), "rb");
      if (!handles_->file ||
          fseeko(handles_->file, static_cast<off_t>(file.offset), SEEK_SET) != 0) {
        return fail("the request body file cannot be read");
      }
      ok = ok && set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(file_remaining_)) &&
           set(CURLOPT_READFUNCTION, &CurlTransfer::on_read) && set(CURLOPT_READDATA, this);
    }
  }
  if (!ok) return fail("the HTTP client could not be configured");
  return {};
}

void CurlTransfer::run() {
  if (!setup_error_.empty()) {
    error_ = setup_error_;
    done_ = true;
    return;
  }
  CURLM* multi = handles_->multi;
  if (curl_multi_add_handle(multi, handles_->easy) != CURLM_OK) {
    error_ = "the HTTP client could not be started";
    done_ = true;
    return;
  }
  int running = 1;
  while (!cancelled_.load()) {
    if (CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
      error_ = std::string("HTTP client failure: ") + curl_multi_strerror(code);
      break;
    }
    if (!running) break;
    // Woken at once by cancel(); otherwise by socket activity or curl's own timers.
    if (CURLMcode code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr); code != CURLM_OK) {
      error_ = std::string("HTTP client failure: ") + curl_multi_strerror(code);
      break;
    }
  }
  if (cancelled_.load()) {
    error_ = "the request was cancelled";
  } else if (error_.empty()) {
    int left = 0;
    CURLcode result = CURLE_OK;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (result != CURLE_OK) {
      if (!sink_error_.empty()) {
        error_ = sink_error_;
      } else {
        const std::string detail =
            handles_->error[0] ? std::string(handles_->error) : curl_easy_strerror(result);
        error_ = "error sending request: " + detail;
      }
    } else {
      long status = 0;
      curl_easy_getinfo(handles_->easy, CURLINFO_RESPONSE_CODE, &status);
      response_.status = static_cast<int>(status);
    }
  }
  curl_multi_remove_handle(multi, handles_->easy);
  done_ = true;
}

void CurlTransfer::cancel() {
  cancelled_.store(true);
  curl_multi_wakeup(handles_->multi);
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
      transfer.sink_error_ = written.error();
      return 0;
    }
  } else {
    transfer.response_.body.append(chunk);
  }
  return chunk.size();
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
  const std::size_t n = std::fread(data, 1, want, transfer.handles_->file);
  if (n == 0) return CURL_READFUNC_ABORT;  // the file shrank under us
  transfer.file_remaining_ -= n;
  return n;
}

}  // namespace tavelo::http::detail
