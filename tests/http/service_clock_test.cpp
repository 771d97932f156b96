#include "http/service_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelo::http {
namespace {

using std::chrono::seconds;

// 2026-12-16T08:00:00Z, and half a second on: a Date is cut to the whole second.
constexpr std::int64_t kEight = 1797408000000;
constexpr std::int64_t kEightAndAHalf = kEight + 500;

TEST(ServiceClock, ReadsTheThreeHttpDateFormsAndCarriesTheTimeOnByTheBootClock) {
  for (const char* date : {"Wed, 16 Dec 2026 08:00:00 GMT", "Wednesday, 16-Dec-26 08:00:00 GMT",
                           "Wed Dec 16 08:00:00 2026"}) {
    ServiceClock clock;
    EXPECT_EQ(clock.now_unix_ms(seconds(100)), std::nullopt);
    clock.heard(date, seconds(100));
    EXPECT_EQ(clock.now_unix_ms(seconds(100)), kEightAndAHalf) << date;
    // Three days on, whatever this machine's wall clock did meanwhile.
    EXPECT_EQ(clock.now_unix_ms(seconds(100 + 3 * 86400)), kEightAndAHalf + 3 * 86400000LL) << date;
  }
}

TEST(ServiceClock, TheNewestAnswerWinsAndWhatIsNoDateChangesNothing) {
  ServiceClock clock;
  clock.heard("Wed, 16 Dec 2026 08:00:00 GMT", seconds(10));
  clock.heard("Wed, 16 Dec 2026 09:00:00 GMT", seconds(20));
  EXPECT_EQ(clock.now_unix_ms(seconds(20)), kEightAndAHalf + 3600000);
  const std::string padded = "Wed, 16 Dec 2026 10:00:00 GMT" + std::string(64, ' ');
  for (std::optional<std::string_view> date :
       {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
        std::optional<std::string_view>{"soon"}, std::optional<std::string_view>{padded}}) {
    clock.heard(date, seconds(30));
    EXPECT_EQ(clock.now_unix_ms(seconds(20)), kEightAndAHalf + 3600000);
  }
}

}  // namespace
}  // namespace tavelo::http
