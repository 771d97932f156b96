#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace tavelo::http::detail {

// One tavelo-proxy-lookup process: libproxy outside this process, so that a lookup that never
// returns can be ended (killing the process) instead of holding a thread and libproxy's lock
// for good. One lookup at a time; from any thread.
class LookupProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts `program` with `environment` ("NAME=value" entries); it is ready once it has greeted
  // by `deadline`.
  static Result<std::unique_ptr<LookupProcess>> start(const std::string& program,
                                                      const std::vector<std::string>& environment,
                                                      Clock::time_point deadline);
  LookupProcess(const LookupProcess&) = delete;
  LookupProcess& operator=(const LookupProcess&) = delete;
  // Ends the process, in the middle of a lookup too.
  ~LookupProcess();

  // Whether it follows the desktop's settings rather than the environment's variables.
  [[nodiscard]] bool follows_desktop() const { return desktop_; }

  // libproxy's entries for `url` in their order ("direct://" among them), or why none came by
  // `deadline`; after a failure the process is of no further use.
  Result<std::vector<std::string>> look_up(const std::string& url, Clock::time_point deadline);

 private:
  LookupProcess(pid_t pid, int socket) : pid_(pid), socket_(socket) {}

  // The next line (without its line break) by `deadline`.
  Result<std::string> line(Clock::time_point deadline);

  pid_t pid_;
  int socket_;
  bool desktop_ = false;
  std::string buffer_;  // read past the last line taken
};

}  // namespace tavelo::http::detail
