/*
 * Covers the checks and small helpers that workspace requests rely on, without a server or a
 * signed-in session. The id, method and path checks return either a value or a fixed German error
 * text, and the tables hold cases on both sides of each limit. The backoff tests pass the current
 * time in as an argument, so pauses of minutes are checked without waiting. The texts are compared
 * in full, so they have to change together with the code.
 */
#include "workspaces/workspace_checks.h"

#include <gtest/gtest.h>

#include "support/path_spellings.h"
#include "workspaces/request_backoff.h"
#include "workspaces/workspace_api.h"

namespace tavelo::workspaces {
namespace {

// Ids run from 3 to 256 characters: "abc" and 256 letters pass, "ab" and 257 letters do not. The
// limit applies after trimming, and the caller's label ends up in the error text.
TEST(ResourceId, TrimsAndKeepsToLettersDigitsUnderscoreAndHyphen) {
  EXPECT_EQ(*validate_resource_id("  ws_1-a\t", "Workspace-ID"), "ws_1-a");
  EXPECT_TRUE(validate_resource_id("abc", "x").ok());
  EXPECT_TRUE(validate_resource_id(std::string(256, 'a'), "x").ok());
  // The third case from the end is "äbc", long enough but not ASCII. Its b and c are written as
  // escapes because they are hex digits and would otherwise be read as part of \xA4.
  for (std::string bad : {std::string("ab"), std::string(257, 'a'), std::string("a.bc"),
                          std::string("a/bc"), std::string("\xC3\xA4\x62\x63"), std::string()}) {
    auto result = validate_resource_id(bad, "Meeting-ID");
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.error(), "Die Meeting-ID ist ungültig.");
  }
}

// Outer whitespace is trimmed, but case is not changed. Two texts are kept apart: a well-formed
// word that is not on the list, such as "get" or "HEAD", and input that is no method at all, being
// empty or split by a space.
TEST(Method, OnlyTheFiveUpperCaseMethodsPass) {
  EXPECT_EQ(*parse_method(" PATCH\t"), "PATCH");
  const std::pair<const char*, const char*> refused[] = {
      {"get", "Die Workspace-API-Methode ist nicht erlaubt."},
      {"HEAD", "Die Workspace-API-Methode ist nicht erlaubt."},
      {"", "Ungültige Workspace-API-Methode."},
      {"GE T", "Ungültige Workspace-API-Methode."},
  };
  for (const auto& [method, text] : refused) EXPECT_EQ(parse_method(method).error(), text);
}

TEST(WorkspacePath, StaysInsideTheWorkspaceAndAwayFromItsSessionEndpoint) {
  // "sessions" only begins like the refused endpoint and stays allowed. The prefix up to the last
  // slash has 28 characters, so the long path is exactly 4096 characters, the most that passes.
  const std::string inside[] = {
      "/api/workspaces/v1/ws-alpha",
      "/api/workspaces/v1/ws-alpha/files?limit=100",
      "/api/workspaces/v1/ws-alpha/sessions",
      "/api/workspaces/v1/ws-alpha/" + std::string(4096 - 28, 'a'),
  };
  for (const auto& path : inside)
    EXPECT_TRUE(validate_workspace_path("ws-alpha", path).ok()) << path;
  // The id has to match as a whole segment, so ws-alphabet fails although it starts with ws-alpha.
  // A final "session" is refused at any depth, also with a query or a trailing slash. Dots are
  // refused even in a query value, and escaped dots in either letter case. The last path is 4097
  // characters, one too many.
  const std::string outside[] = {
      "/api/workspaces/v1/ws-alphabet/files",
      "/api/workspaces/v1/ws-alpha/session",
      "/api/workspaces/v1/ws-alpha/a/b/session",
      "/api/workspaces/v1/ws-alpha/session?x=1",
      "/api/workspaces/v1/ws-alpha/session/",
      "/api/workspaces/v1/ws-alpha//files",
      "/api/workspaces/v1/ws-alpha/files?next=..",
      "/api/workspaces/v1/ws-alpha/%2e%2E/ws-beta",
      "/api/workspaces/v1/ws-alpha/files\\x",
      "/api/workspaces/v1/ws-alpha/files#frag",
      "/api/workspaces/v1/ws-alpha/files\r\nX: y",
      "/api/workspaces/v1/ws-alpha/" + std::string(4097 - 28, 'a'),
  };
  for (const auto& path : outside) {
    auto result = validate_workspace_path("ws-alpha", path);
    ASSERT_FALSE(result.ok()) << path;
    EXPECT_EQ(result.error(),
              "Der Workspace-Endpunkt stimmt nicht mit der aktiven Sitzung überein.");
  }
}

TEST(WorkspacePath, NoSpellingThatAServerRoutesToARefusedEndpointPasses) {
  const char* dir = "/api/workspaces/v1/ws-alpha/files";
  // The targets are the session endpoint, a deeper path ending in session, and another workspace.
  // Each is tried in the variants that spellings_of builds for it and `dir`, and the variant's
  // name is printed if one passes.
  for (const char* target :
       {"/api/workspaces/v1/ws-alpha/session", "/api/workspaces/v1/ws-alpha/files/session",
        "/api/workspaces/v1/ws-beta/files"}) {
    for (const auto& spelling : tavelo::testing::spellings_of(target, dir)) {
      EXPECT_FALSE(validate_workspace_path("ws-alpha", spelling.path).ok())
          << spelling.name << ": " << spelling.path;
    }
  }
  // Escapes of ordinary characters still reach ordinary endpoints.
  EXPECT_TRUE(validate_workspace_path("ws-alpha", "/api/workspaces/v1/ws-alpha/files/a%20b").ok());
  // %73 is the letter s, so this reads as "sessions", an ordinary endpoint. Refusing every escape
  // would break it, just as comparing without decoding would miss an escaped "session".
  EXPECT_TRUE(validate_workspace_path("ws-alpha", "/api/workspaces/v1/ws-alpha/%73essions").ok());
  EXPECT_TRUE(validate_workspace_path("ws-alpha", "/api/workspaces/v1/ws-alpha/files/a.json").ok());
}

TEST(IdentityPath, NoSpellingThatAServerRoutesToARefusedEndpointPasses) {
  const char* dir = "/api/workspaces/v1/ws-alpha/invitations/inv-1";
  // Each method is one that has an allowed route beside the target: GET may preview an invitation
  // and POST may accept it. A loose match on the invitation path would therefore let these
  // through.
  const std::pair<const char*, const char*> targets[] = {
      {"GET", "/api/workspaces/v1/ws-alpha/session"},
      {"POST", "/api/workspaces/v1/ws-alpha/invitations/inv-1/decline"},
      {"GET", "/api/workspaces/v1/ws-alpha/invitations/inv-1/members"},
  };
  for (const auto& [method, target] : targets) {
    for (const auto& spelling : tavelo::testing::spellings_of(target, dir)) {
      EXPECT_FALSE(validate_identity_path(spelling.path, method).ok())
          << spelling.name << ": " << method << " " << spelling.path;
    }
  }
}

TEST(IdentityPath, AllowsOnlyTheListedRoutesSegmentBySegment) {
  // The method is matched here without regard to case, unlike in parse_method. A lower-case "post"
  // passes this check and is turned away only when the request parses its method.
  const std::pair<const char*, const char*> allowed[] = {
      {"GET", "/api/workspaces/v1?limit=100"},
      {"get", "/api/workspaces/v1/search?q=a"},
      {"GET", "/api/workspaces/v1/search/unified?q=a&limit=5"},
      {"GET", "/api/workspaces/v1/ws-alpha/invitations/inv-1/preview"},
      {"POST", "/api/workspaces/v1"},
      {"post", "/api/workspaces/v1/ws-alpha/invitations/inv-1/accept"},
  };
  for (const auto& [method, path] : allowed)
    EXPECT_TRUE(validate_identity_path(path, method).ok()) << method << " " << path;
  // The bare list path needs a query for GET and must have no trailing slash for POST. The method
  // is not trimmed, so " GET" fails. The id i1 has two characters, one short of the minimum for
  // resource ids.
  const std::pair<const char*, const char*> refused[] = {
      {"GET", "/api/workspaces/v1"},
      {"POST", "/api/workspaces/v1/"},
      {"PUT", "/api/workspaces/v1"},
      {" GET", "/api/workspaces/v1?limit=1"},
      {"GET", "api/workspaces/v1/ws-alpha/invitations/inv-1/preview"},
      {"GET", "/api/workspaces/v1/ws-alpha/invitations/inv-1/preview/"},
      {"GET", "/api/workspaces/v1/ws-alpha/invitations/inv-1/preview/x"},
      {"GET", "/api/workspaces/v1/ws-alpha/invitations/i1/preview"},
      {"POST", "/api/workspaces/v1/ws-alpha/invitations//accept"},
      {"POST", "/api/workspaces/v1/ws-alpha/invitations/../accept"},
      // a query cannot carry another route through the rule
      {"POST", "/api/workspaces/v1/ws-alpha/files?x=/invitations/inv-1/accept"},
      {"POST", "/api/workspaces/v1/ws-alpha/members/invitations/inv-1/accept"},
      {"GET", "/api/workspaces/v1?limit=1#x"},
  };
  for (const auto& [method, path] : refused) {
    auto result = validate_identity_path(path, method);
    ASSERT_FALSE(result.ok()) << method << " " << path;
    EXPECT_EQ(result.error(), "Der Workspace-Identitätsendpunkt ist nicht erlaubt.");
  }
}

TEST(FormEncoding, KeepsTheUnreservedSetAndEncodesTheRest) {
  EXPECT_EQ(form_urlencode("a b/c"), "a+b%2Fc");
  // The encoding works on bytes, so the two bytes of ä become two escapes. A literal plus must
  // turn into %2B because a bare plus already stands for a space.
  EXPECT_EQ(form_urlencode("\xC3\xA4*-._:+"), "%C3%A4*-._%3A%2B");
}

TEST(Backoff, RetryAfterValuesAndTheDefaultPause) {
  // Zero, negative, non-numeric and overflowing values all give the default of 60 seconds, and so
  // does a date, which is not interpreted. Surrounding spaces and a leading plus are accepted.
  const std::pair<std::optional<std::string_view>, std::uint64_t> cases[] = {
      {std::nullopt, 60}, {"0", 60},   {"-5", 60},
      {"+", 60},          {"abc", 60}, {"Wed, 21 Oct 2015 07:28:00 GMT", 60},
      {" 120 ", 120},     {"+7", 7},   {"99999999999999999999999", 60},
  };
  const auto t0 = Clock::now();
  for (const auto& [header, seconds] : cases) {
    // A fresh object for each case, because the later end wins: after " 120 " a shared one would
    // still report 120 for "+7".
    WorkspaceRequestBackoff backoff;
    backoff.reject(true, header, t0);
    EXPECT_EQ(backoff.remaining_seconds(true, t0), seconds) << header.value_or("(none)");
    EXPECT_FALSE(backoff.remaining_seconds(false, t0)) << "a GET pauses only reads";
  }
  WorkspaceRequestBackoff huge;
  // This is the largest 64-bit value, so unlike the longer number in the table it can be parsed.
  // It only fails when added to the clock.
  huge.reject(false, "18446744073709551615", t0);  // beyond the clock: the default applies
  EXPECT_EQ(huge.remaining_seconds(false, t0), 60u);
}

TEST(Backoff, KeepsTheLaterEndAndRoundsTheRemainderUp) {
  const auto t0 = Clock::now();
  WorkspaceRequestBackoff backoff;
  backoff.reject(false, "300", t0);
  // This pause would end at 11 seconds, well before the 300 already set, so it must not shorten
  // the wait.
  backoff.reject(false, "10", t0 + std::chrono::seconds(1));
  EXPECT_EQ(backoff.remaining_seconds(false, t0), 300u);
  // 0.2 seconds are left and count as 1, so a running pause never reports 0. Likewise 59.2 seconds
  // give 60 below, while exactly 5 stay 5.
  EXPECT_EQ(backoff.remaining_seconds(false, t0 + std::chrono::milliseconds(299'800)), 1u);
  EXPECT_EQ(backoff.remaining_seconds(false, t0 + std::chrono::seconds(295)), 5u);
  EXPECT_EQ(backoff.remaining_seconds(false, t0 + std::chrono::milliseconds(240'800)), 60u);
  // At the end itself the pause is over, and the answer is empty rather than 0.
  EXPECT_FALSE(backoff.remaining_seconds(false, t0 + std::chrono::seconds(300)));
}

TEST(ErrorText, BracketsTheStatusAndAValidErrorCode) {
  const std::string code128(128, 'C');
  const std::string code129(129, 'C');
  // An error code is shown only if it is a string of at most 128 characters without a line break;
  // otherwise it is dropped and the detail stays. An empty detail is kept as it is, which leaves
  // the space after the bracket. A detail that is not a string gives way to the generic sentence,
  // but the code still appears.
  const std::tuple<int, std::string, std::string> cases[] = {
      {403, R"({"detail":"Kein Zugriff","errorCode":"forbidden"})",
       "[workspace-http-status:403] [forbidden] Kein Zugriff"},
      {404, "not json", "[workspace-http-status:404] Workspace API antwortete mit Status 404."},
      {400, R"({"detail":""})", "[workspace-http-status:400] "},
      {409, R"({"detail":"x","errorCode":")" + code129 + R"("})", "[workspace-http-status:409] x"},
      {409, R"({"detail":"x","errorCode":")" + code128 + R"("})",
       "[workspace-http-status:409] [" + code128 + "] x"},
      {409, R"({"detail":"x","errorCode":"a\nb"})", "[workspace-http-status:409] x"},
      {409, R"({"detail":"x","errorCode":7})", "[workspace-http-status:409] x"},
      {500, R"({"detail":5,"errorCode":"e"})",
       "[workspace-http-status:500] [e] Workspace API antwortete mit Status 500."},
  };
  for (const auto& [status, body, text] : cases)
    EXPECT_EQ(workspace_error_text(status, body), text);
}

}  // namespace
}  // namespace tavelo::workspaces
