/*
 * Runs the push preference commands against a fake backend and checks the registration answer.
 * Each fixture test sets a canned response for a route, runs the command with a stored session,
 * and compares the result; the update test also inspects the request that went out. The last two
 * tests need no backend: one checks the serialised registration answer, the other how the request
 * record is read from JSON.
 */
#include "push/native_push.h"

#include <gtest/gtest.h>

#include "auth/session_fixture.h"

namespace tavelo::push {
namespace {

using tavelo::testing::FixtureResponse;

constexpr const char* kInstallation = "0123456789abcdef0123456789abcdef";

// The installation id stored in the constructor is the one the tests expect in the device path and
// look for in the device list, and the stored access token is the one expected in the
// Authorization header.
class PushPreferences : public auth::testing::SessionTest {
 protected:
  PushPreferences() {
    keychain->set(auth::kKeychainService, auth::kInstallationIdAccount, kInstallation);
    put_in_slot(pair("access-1", std::chrono::hours(1)));
  }
  Result<Json> get() { return run(get_native_push_preferences(state)); }
  Result<Json> update(bool enabled) {
    return run(update_native_push_preferences(state, NativePushPreferencesRequest{enabled}));
  }
};

TEST_F(PushPreferences, UpdateSendsTheExactBodyAndReportsWhatTheBackendAnswers) {
  const std::string path =
      std::string("/api/mobile/devices/") + kInstallation + "/push/preferences";
  // The answer is the opposite of the value sent, so a command that merely echoed its argument
  // would fail the comparison.
  fixture.route("PATCH", path, FixtureResponse::json(200, R"({"messagePreviewEnabled":false})"));
  auto result = update(true);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->dump(), R"({"messagePreviewEnabled":false})");
  const auto sent = fixture.requests();
  // Asserted rather than expected, because the lines below index the first request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].body, R"({"messagePreviewEnabled":true})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer access-1");

  // A 200 whose field is not a boolean still gives a result, with false in place of "yes".
  fixture.route("PATCH", path, FixtureResponse::json(200, R"({"messagePreviewEnabled":"yes"})"));
  EXPECT_EQ(update(true)->dump(), R"({"messagePreviewEnabled":false})");
}

// The first entry with the matching id settles the value even if its flag is missing or not a
// boolean: no flag followed by true gives false. Entries that are not objects, or whose id is not
// a string, are passed over, and a body that is not an array gives false.
TEST_F(PushPreferences, TheFirstEntryOfThisInstallationDecides) {
  const std::string me = std::string(R"("installationId":")") + kInstallation + "\"";
  struct Case {
    std::string devices;
    bool enabled;
  } cases[] = {
      {"[{\"installationId\":\"other\",\"messagePreviewEnabled\":false},{" + me +
           ",\"messagePreviewEnabled\":true}]",
       true},
      {"[{" + me + ",\"messagePreviewEnabled\":false},{" + me + ",\"messagePreviewEnabled\":true}]",
       false},
      {"[{" + me + "},{" + me + ",\"messagePreviewEnabled\":true}]", false},
      {"[{" + me + ",\"messagePreviewEnabled\":1}]", false},
      {"[\"x\",{\"installationId\":5},{" + me + ",\"messagePreviewEnabled\":true}]", true},
      {"{" + me + ",\"messagePreviewEnabled\":true}", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    fixture.route("GET", "/api/mobile/devices", FixtureResponse::json(200, c.devices));
    auto result = get();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, Json({{"messagePreviewEnabled", c.enabled}})) << c.devices;
  }
}

TEST_F(PushPreferences, BackendErrorsEndTheCommandWithTheirText) {
  fixture.route("GET", "/api/mobile/devices",
                FixtureResponse::json(503, R"({"detail":"Wartungsarbeiten"})"));
  auto result = get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Wartungsarbeiten");
}

TEST(NativePushRegistration, AnswersTheFailedFormWithoutAToken) {
  EXPECT_EQ(to_json(register_native_push()).dump(),
            R"({"status":"failed","provider":"none","platform":"linux",)"
            R"("notificationsAuthorized":false,)"
            R"("message":"Native Pushzustellung ist auf diesem System nicht verfügbar."})");
}

// The string "true" is not converted to a boolean; the error names both the type found and the one
// wanted.
TEST(NativePushPreferencesRecord, NeedsTheBoolean) {
  EXPECT_TRUE(
      json::read<NativePushPreferencesRequest>(Json::parse(R"({"messagePreviewEnabled":true})"))
          ->message_preview_enabled);
  auto wrong =
      json::read<NativePushPreferencesRequest>(Json::parse(R"({"messagePreviewEnabled":"true"})"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), R"(invalid type: string "true", expected a boolean)");
}

}  // namespace
}  // namespace tavelo::push
