/*
 * Tests reading a binding in two separate steps. read_binding turns text into a Binding and is
 * checked here without any clock, so its failures concern shape and types alone; valid_binding
 * takes a Binding built in memory and a given time, so its failures concern lengths, characters
 * and the expiry window alone.
 */
#include "call_diagnostics/binding.h"

#include <gtest/gtest.h>

#include <string>

#include "sample_commit.h"

namespace tavelo::call_diagnostics {
namespace {

// The extra text lands just before the closing brace, so it must bring its own leading comma:
// `,"extra":1` makes a fifth key.
std::string object(const std::string& extra = "") {
  return R"({"executionId":"run-1","caseId":"calls.video-1","sourceCommit":")" + kCommit +
         R"(","expiresAtMs":1700000060000)" + extra + "}";
}

TEST(BindingFile, ReadsTheObjectOrTheArrayForm) {
  // White space around the object is accepted. The array form carries no keys, so position alone
  // decides: execution id, case id, commit, expiry.
  for (const std::string& text : std::initializer_list<std::string>{
           object(), " \n\t" + object() + "\r\n ",
           R"(["run-1","calls.video-1",")" + kCommit + R"(",1700000060000])"}) {
    auto binding = read_binding(text);
    ASSERT_TRUE(binding.ok()) << text << ": " << binding.error();
    EXPECT_EQ(binding->execution_id, "run-1");
    EXPECT_EQ(binding->case_id, "calls.video-1");
    EXPECT_EQ(binding->source_commit, kCommit);
    EXPECT_EQ(binding->expires_at_ms, 1700000060000u);
  }
}

TEST(BindingFile, RefusesAnythingButExactlyTheFourKeysOnceEach) {
  // Several rows sit right beside an accepted form: 1.0 is whole but not an integer,
  // 18446744073709551616 is one more than 64 bits hold, and arrays of three and five elements
  // surround the valid four.
  const std::string refused[] = {
      object(R"(,"extra":1)"),
      object(R"(,"caseId":"again")"),
      R"({"executionId":"run-1","caseId":"c","sourceCommit":")" + kCommit + R"("})",
      object() + " x",
      object() + object(),
      R"(["run-1","c",")" + kCommit + R"("])",
      R"(["run-1","c",")" + kCommit + R"(",1,2])",
      R"({"executionId":1,"caseId":"c","sourceCommit":")" + kCommit + R"(","expiresAtMs":1})",
      R"({"executionId":"r","caseId":"c","sourceCommit":")" + kCommit + R"(","expiresAtMs":-1})",
      R"({"executionId":"r","caseId":"c","sourceCommit":")" + kCommit + R"(","expiresAtMs":1.0})",
      R"({"executionId":"r","caseId":"c","sourceCommit":")" + kCommit +
          R"(","expiresAtMs":18446744073709551616})",
      "\xEF\xBB\xBF" + object(),
      "\"run-1\"",
      "",
  };
  for (const auto& text : refused) EXPECT_FALSE(read_binding(text).ok()) << text;
}

TEST(BindingRules, IdentifiersAndAFifteenMinuteWindowAfterNow) {
  constexpr std::uint64_t now = 1'700'000'000'000;
  const Binding good{"run-1", "calls.video-1", kCommit, now + 60'000};
  EXPECT_TRUE(valid_binding(good, now));
  struct Case {
    const char* what;
    Binding binding;
    bool valid;
  };
  // Changes a copy of the good binding, so each row breaks or stretches a single field and a wrong
  // answer points to that field's rule.
  auto with = [&](auto change) {
    Binding b = good;
    change(b);
    return b;
  };
  // The window is open at its start and closed at its end: an expiry equal to now is refused, now
  // + 900,000 ms passes and now + 900,001 does not. Dots are allowed in a case id but not in an
  // execution id.
  const Case cases[] = {
      {"80-byte execution id", with([](Binding& b) { b.execution_id = std::string(80, 'a'); }),
       true},
      {"81-byte execution id", with([](Binding& b) { b.execution_id = std::string(81, 'a'); }),
       false},
      {"empty execution id", with([](Binding& b) { b.execution_id.clear(); }), false},
      {"underscore", with([](Binding& b) { b.execution_id = "run_1"; }), false},
      {"dot in execution id", with([](Binding& b) { b.execution_id = "run.1"; }), false},
      {"120-byte case id", with([](Binding& b) { b.case_id = std::string(120, '.'); }), true},
      {"121-byte case id", with([](Binding& b) { b.case_id = std::string(121, '.'); }), false},
      {"slash in case id", with([](Binding& b) { b.case_id = "calls/video"; }), false},
      {"empty case id", with([](Binding& b) { b.case_id.clear(); }), false},
      {"39 digits", with([](Binding& b) { b.source_commit.pop_back(); }), false},
      {"41 digits", with([](Binding& b) { b.source_commit += "0"; }), false},
      {"letter beyond f", with([](Binding& b) { b.source_commit[0] = 'g'; }), false},
      {"expires now", with([&](Binding& b) { b.expires_at_ms = now; }), false},
      {"expires in the past", with([&](Binding& b) { b.expires_at_ms = now - 1; }), false},
      {"expires in 15 minutes", with([&](Binding& b) { b.expires_at_ms = now + 900'000; }), true},
      {"one ms more", with([&](Binding& b) { b.expires_at_ms = now + 900'001; }), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_binding(c.binding, now), c.valid) << c.what;
}

}  // namespace
}  // namespace tavelo::call_diagnostics
