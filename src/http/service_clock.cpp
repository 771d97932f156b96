#include "http/service_clock.h"

#include <curl/curl.h>
#include <time.h>

#include <string>

namespace tavelo::http {

std::chrono::nanoseconds ServiceClock::boot_time() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void ServiceClock::heard(std::optional<std::string_view> date, std::chrono::nanoseconds at) {
  if (!date || date->empty() || date->size() > 64) return;
  // curl reads the three date forms HTTP allows; -1 for anything else.
  const time_t seconds = curl_getdate(std::string(*date).c_str(), nullptr);
  if (seconds <= 0) return;
  // A Date is cut to the whole second: half a second later is the nearer guess.
  const std::int64_t unix_ms = static_cast<std::int64_t>(seconds) * 1000 + 500;
  const std::lock_guard lock(mutex_);
  reading_ = Reading{unix_ms, at};
}

std::optional<std::int64_t> ServiceClock::now_unix_ms(std::chrono::nanoseconds at) const {
  const std::lock_guard lock(mutex_);
  if (!reading_) return std::nullopt;
  return reading_->unix_ms +
         std::chrono::duration_cast<std::chrono::milliseconds>(at - reading_->at).count();
}

}  // namespace tavelo::http
