// Which xdg-activation tokens may go to the compositor.
#include "activation_token.h"

#include <gtest/gtest.h>

#include <string>

namespace tavelo::platform {
namespace {

// The length limit is inclusive: max_activation_token characters pass, one more fails. The token
// with an embedded NUL is built with an explicit length of 6, since a plain literal would end at
// "tok" and count as usable.
TEST(ActivationToken, OnlyShortPrintableAsciiTokensAreUsable) {
  struct Case {
    std::string token;
    bool usable;
  };
  const Case cases[] = {
      {"a3f1c2d4e5b60718293a4b5c6d7e8f90", true},      // wlroots
      {"6b1b5a0e-53c4-4e5e-9d1c-1f2e3d4c5b6a", true},  // KWin, Mutter
      {"gnome-shell/Dateien/2354-1-host_TIME1234", true},
      {std::string(max_activation_token, 'x'), true},
      {std::string(max_activation_token + 1, 'x'), false},
      {std::string(5000, 'x'), false},
      {"", false},
      {"token\nsecond", false},
      {std::string("tok\0en", 6), false},
      {"tok\x7f", false},
      {"t\xc3\xb6ken", false},  // UTF-8 beyond ASCII
  };
  for (const auto& c : cases) {
    // A failure prints at most 60 characters of the token.
    EXPECT_EQ(usable_activation_token(c.token), c.usable) << c.token.substr(0, 60);
  }
}

}  // namespace
}  // namespace tavelo::platform
