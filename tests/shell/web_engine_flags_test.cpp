#include "web_engine_flags.h"

#include <gtest/gtest.h>

namespace tavelo::shell {
namespace {

struct FlagsCase {
  const char* given;
  const char* expected;
};

class DisabledFeature : public testing::TestWithParam<FlagsCase> {};

// The engine reads the last --disable-features only: a second one would drop the user's list.
TEST_P(DisabledFeature, JoinsTheListTheEngineReads) {
  const auto& [given, expected] = GetParam();
  EXPECT_EQ(with_disabled_feature(given, "CompressParkableStrings"), expected) << given;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, DisabledFeature,
    testing::Values(
        FlagsCase{"", "--disable-features=CompressParkableStrings"},
        FlagsCase{"--disable-gpu", "--disable-gpu --disable-features=CompressParkableStrings"},
        FlagsCase{"--disable-gpu --disable-features=WebRtcHideLocalIpsWithMdns --no-sandbox",
                  "--disable-gpu --disable-features=WebRtcHideLocalIpsWithMdns,"
                  "CompressParkableStrings --no-sandbox"},
        FlagsCase{"--disable-features=A --disable-features=B",
                  "--disable-features=A --disable-features=B,CompressParkableStrings"},
        FlagsCase{"--disable-features=", "--disable-features=CompressParkableStrings"},
        // A quoted argument's blanks do not end a word.
        FlagsCase{"\"--user-agent=a --disable-features=X\" --disable-features=Y",
                  "\"--user-agent=a --disable-features=X\" "
                  "--disable-features=Y,CompressParkableStrings"},
        // Named already, disabled or enabled by the user: left as it is.
        FlagsCase{"--disable-features=A,CompressParkableStrings",
                  "--disable-features=A,CompressParkableStrings"},
        FlagsCase{"--enable-features=CompressParkableStrings",
                  "--enable-features=CompressParkableStrings"},
        // Only the whole name counts.
        FlagsCase{"--enable-features=CompressParkableStringsToo",
                  "--enable-features=CompressParkableStringsToo "
                  "--disable-features=CompressParkableStrings"}));

}  // namespace
}  // namespace tavelo::shell
