/*
 * Takes grants through enabling, replacement, failure, revocation and start-up cleanup, and checks
 * what status reports and what the keychain still holds. The point that matters most is what a
 * failed enable does to the grant before it: a refusal over the workspace or membership leaves it
 * served, while a failed credential write ends it as well. Keychain failures are set through
 * fields of the in-memory keychain. The last test only reads configurations from JSON and needs no
 * fixture.
 */
#include <gtest/gtest.h>

#include "automation/grant_records.h"
#include "automation_fixture.h"

namespace tavelo::testing {
namespace {

using automation_protocol::Capability;

using GrantLifecycle = AutomationFixture;

TEST_F(GrantLifecycle, StatusWithoutGrantIsExactlyTheDisabledForm) {
  EXPECT_EQ(status().to_record().dump(),
            R"({"enabled":false,"workspaceId":null,"capabilities":[],"expiresAtUnix":null})");
}

TEST_F(GrantLifecycle, EnableStoresTheCredentialThatMatchesTheReportedGrant) {
  // The clock may tick during the call, so the expiry is held between two readings. With 1000
  // before and 1001 after, 30 minutes must end between 2800 and 2801.
  const auto before = automation::now_unix();
  auto granted = enable({Capability::filesRead, Capability::filesRead}, 30);
  ASSERT_TRUE(granted) << granted.error();
  // A repeated capability is kept, not merged, and so takes up two places in the list.
  EXPECT_EQ(granted->to_record()["capabilities"].dump(), R"(["filesRead","filesRead"])");
  auto stored = credential();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->at("expiresAtUnix"), *granted->expires_at_unix);
  EXPECT_GE(*granted->expires_at_unix, before + 1800);
  EXPECT_LE(*granted->expires_at_unix, automation::now_unix() + 1800);
  EXPECT_EQ(stored->at("workspaceId"), "ws_1");
  EXPECT_EQ(stored->at("token").get<std::string>().size(), 64u);
  EXPECT_EQ(stored->at("token").get<std::string>().find_first_not_of("0123456789abcdef"),
            std::string::npos);
  EXPECT_TRUE(status().enabled);
}

TEST_F(GrantLifecycle, EnableChecksDurationAndCapabilityCountRanges) {
  const std::vector<Capability> all{Capability::workspaceRead,        Capability::messagesRead,
                                    Capability::messagesWrite,        Capability::filesRead,
                                    Capability::filePermissionsWrite, Capability::meetingsRead,
                                    Capability::meetingsWrite,        Capability::invitationsRead,
                                    Capability::invitationsWrite,     Capability::navigation};
  // The extra entry repeats a capability that is already there, so the refusal is about the length
  // of the list, not about an unknown value.
  auto eleven = all;
  eleven.push_back(Capability::filesRead);
  struct Case {
    std::vector<Capability> caps;
    std::uint16_t minutes;
    bool ok;
  };
  // Durations are tried on both sides of each bound: 0 and 481 fail, 1 and 480 pass. The list may
  // hold 1 to 10 entries, so none and eleven fail.
  const std::vector<Case> cases{{{Capability::filesRead}, 0, false},
                                {{Capability::filesRead}, 481, false},
                                {{Capability::filesRead}, 1, true},
                                {{Capability::filesRead}, 480, true},
                                {{}, 30, false},
                                {all, 30, true},
                                {eleven, 30, false}};
  // Nothing is revoked between cases, so an accepted one replaces the grant left by the accepted
  // one before it.
  for (const auto& c : cases) {
    auto result = enable(c.caps, c.minutes);
    EXPECT_EQ(result.ok(), c.ok) << c.minutes << " minutes, " << c.caps.size() << " capabilities";
    if (!c.ok) {
      EXPECT_EQ(result.error(), "Choose capabilities and a duration between 1 and 480 minutes.");
    }
  }
}

TEST_F(GrantLifecycle, FailedBootstrapLeavesThePreviousGrantServed) {
  ASSERT_TRUE(enable({Capability::workspaceRead}));
  // Kept to show later that the failed attempts did not move the grant to a new port.
  const auto old_port = credential()->at("port").get<std::uint16_t>();

  workspace->bootstrap = Json::parse(R"({"currentMembership":{"membershipId":""}})");
  auto empty = enable({Capability::workspaceRead});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "Workspace membership is unavailable.");

  // The fake refuses ws_2 before it hands out a bootstrap, so the empty membership id set above
  // plays no part in this case.
  auto other = enable({Capability::workspaceRead}, 30, "ws_2");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "Der Workspace ist nicht mehr aktiv. Bitte Workspace erneut auswählen.");

  // One character over the limit of 128.
  auto long_id = enable({Capability::workspaceRead}, 30, std::string(129, 'w'));
  ASSERT_FALSE(long_id);
  EXPECT_EQ(long_id.error(),
            "Identifier must contain 1–128 ASCII letters, digits, underscores or hyphens.");

  EXPECT_TRUE(status().enabled);
  EXPECT_EQ(credential()->at("port"), old_port);
  // This takes the port and token from the keychain, so a reply shows that the stored credential
  // still fits the running server. grantGet is used because the bootstrap is still unusable here.
  auto reply = exchange(frame(envelope("grantGet")));
  EXPECT_FALSE(reply.closed_without_reply);
}

TEST_F(GrantLifecycle, FailedCredentialWriteEndsThePreviousGrantToo) {
  ASSERT_TRUE(enable({Capability::workspaceRead}));
  // The old grant was enabled before this error was set, yet neither it nor its credential is left
  // afterwards. The keychain's own text, "locked", does not appear in the message.
  keychain->write_error = "locked";
  auto result = enable({Capability::workspaceRead});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Local automation credential could not be saved.");
  EXPECT_FALSE(status().enabled);
  EXPECT_FALSE(credential());
}

TEST_F(GrantLifecycle, RevokeRemovesGrantAndCredentialAndReportsKeychainFailures) {
  // Revoking without a grant counts as success.
  auto nothing = revoke();
  EXPECT_TRUE(nothing) << nothing.error();

  ASSERT_TRUE(enable({Capability::workspaceRead}));
  ASSERT_TRUE(revoke());
  EXPECT_FALSE(status().enabled);
  EXPECT_FALSE(credential());

  ASSERT_TRUE(enable({Capability::workspaceRead}));
  // The grant ends even when its credential cannot be deleted; the error tells the caller that
  // only the stored entry is the problem.
  keychain->remove_error = "denied";
  auto failed = revoke();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The local credential could not be removed; access has been revoked.");
  EXPECT_FALSE(status().enabled);

  keychain->remove_error.reset();
  // No grant is left at this point, but revoke still turns to the keychain, and storage that
  // cannot be opened gets a message of its own.
  keychain->open_error = "no service";
  auto unavailable = revoke();
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error(), "System credential storage is unavailable.");
}

TEST_F(GrantLifecycle, CredentialLeftByAnEarlierRunIsRemovedAtStartUp) {
  // This process has enabled nothing, so the entry belongs to no running server.
  keychain->set(automation::kCredentialKeychainService, automation::kCredentialKeychainAccount,
                R"({"port":4242,"token":"x","workspaceId":"ws_1","expiresAtUnix":1})");
  ASSERT_TRUE(run_task(runtime, automation::remove_leftover_credential(app.states().automation)));
  EXPECT_FALSE(credential());
}

TEST(GrantConfigReading, AcceptsTheObjectOrTheArrayFormAndRefusesOtherShapes) {
  auto object = json::read<automation::GrantConfig>(
      Json::parse(R"({"workspaceId":"ws","capabilities":["navigation"],"durationMinutes":60})"));
  ASSERT_TRUE(object) << object.error();
  EXPECT_EQ(object->duration_minutes, 60);
  auto array = json::read<automation::GrantConfig>(Json::parse(R"(["ws",["filesRead"],30])"));
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(array->capabilities, std::vector{Capability::filesRead});

  // In turn: a missing duration, an unknown key, a duration one above the 16-bit range that must
  // not wrap to 0, an unknown capability name, and an array with too few elements.
  for (const char* bad :
       {R"({"workspaceId":"ws","capabilities":[]})",
        R"({"workspaceId":"ws","capabilities":[],"durationMinutes":1,"x":1})",
        R"({"workspaceId":"ws","capabilities":[],"durationMinutes":65536})",
        R"({"workspaceId":"ws","capabilities":["files"],"durationMinutes":1})", R"(["ws",[]])"}) {
    EXPECT_FALSE(json::read<automation::GrantConfig>(Json::parse(bad))) << bad;
  }
}

}  // namespace
}  // namespace tavelo::testing
