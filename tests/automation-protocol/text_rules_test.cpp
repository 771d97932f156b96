// Length and character rules of free text: counted in UTF-16 units after trimming Unicode white
// space where the rule says so.
#include <gtest/gtest.h>

#include <string>

#include "request_builder.h"
#include "tavelo/automation_protocol/messages.h"
#include "unicode_text.h"

namespace tavelo::automation_protocol {
namespace {

using testing::request_for;
using testing::translation_error;

std::string repeat(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

// Four UTF-8 bytes, one code point and two UTF-16 units, so the expected counts tell these three
// ways of measuring apart.
const std::string astral = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
// U+3000, three bytes but one UTF-16 unit. It is trimmed like a blank, which a trim limited to
// ASCII would miss.
const std::string ideographic_space = "\xE3\x80\x80";

TEST(UnicodeText, TrimsWhiteSpacePropertyAndCountsUtf16Units) {
  // U+0085, U+00A0 and U+2028 are trimmed along with the ASCII blanks, while the blank inside "ab
  // c" stays.
  EXPECT_EQ(trim_white_space(" \t\n\xC2\x85\xC2\xA0" + ideographic_space + "ab c\xE2\x80\xA8"),
            "ab c");
  // The literal is split because a hex escape takes every hex digit that follows, so "\x8Ba" would
  // be read as one escape.
  EXPECT_EQ(trim_white_space("\xE2\x80\x8B"
                             "a"),
            "\xE2\x80\x8B"
            "a");  // U+200B is no white space
  EXPECT_EQ(trim_white_space("   "), "");
  // 1 + 1 + 1 + 2 units: only the astral character counts double.
  EXPECT_EQ(utf16_length("a\xC3\xA9" + ideographic_space + astral), 5u);
  EXPECT_EQ(utf16_length("\xFF\xC3"), 2u);  // malformed bytes count one unit each
}

std::string search_error(std::string query, std::uint16_t limit = 20) {
  return translation_error(request_for(MessagesSearch{std::move(query), limit}));
}

// The trimmed query needs 2 to 100 units, but control characters are looked for in the untrimmed
// text.
TEST(SearchQuery, TrimmedLengthAndControls) {
  const std::string search(messages::search);
  EXPECT_EQ(search_error(" ab "), "");
  EXPECT_EQ(search_error("a"), search);
  EXPECT_EQ(search_error(ideographic_space + "a" + ideographic_space), search);
  // A single character is enough here because it counts as two units.
  EXPECT_EQ(search_error(astral), "");
  EXPECT_EQ(search_error(repeat("x", 100)), "");
  EXPECT_EQ(search_error(repeat("x", 101)), search);
  // 50 characters make exactly 100 units. The 100 characters below make 200 and fail.
  EXPECT_EQ(search_error(repeat(astral, 50)), "");
  EXPECT_EQ(search_error(repeat(astral, 100)), search);
  EXPECT_EQ(search_error("ab\tcd"), search);
  EXPECT_EQ(search_error("abcd\t"), search);  // trimmed for counting, still refused
  EXPECT_EQ(search_error("ab\xC2\x9F"), search);
  // Query and limit are both wrong and the query is reported, so it is checked first.
  EXPECT_EQ(search_error("a", 0), search);
  EXPECT_EQ(search_error("ab", 0), std::string(messages::limit));
}

std::string send_error(std::string text, std::vector<std::string> attachments = {}) {
  return translation_error(
      request_for(MessageSend{"c1", std::move(text), std::nullopt, std::move(attachments)}));
}

// A message needs text that is not blank or at least one attachment, and at most 8000 units of
// text. NUL is refused even with an attachment, while other control characters such as \x01 pass.
TEST(MessageText, LengthNulAndBlankRules) {
  const std::string message(messages::message_text);
  EXPECT_EQ(send_error("   "), message);
  EXPECT_EQ(send_error("   ", {"f1"}), "");
  EXPECT_EQ(send_error(""), message);
  EXPECT_EQ(send_error(repeat("x", 8000)), "");
  EXPECT_EQ(send_error(repeat("x", 8001)), message);
  EXPECT_EQ(send_error(repeat(astral, 4000)), "");
  // 4000 × 2 + 1 = 8001 units. Trimming before counting would let this through.
  EXPECT_EQ(send_error(repeat(astral, 4000) + " "), message);  // white space counts untrimmed
  EXPECT_EQ(send_error("two\nwords\x01"), "");
  EXPECT_EQ(send_error(std::string("a\0b", 3)), message);
  EXPECT_EQ(send_error(std::string("\0", 1), {"f1"}), message);
}

TEST(MessageText, AttachmentCountComesBeforeTheirIdentifiers) {
  std::vector<std::string> twenty(20, "f1");
  EXPECT_EQ(send_error("x", twenty), "");
  // The 21st entry is both one too many and a bad identifier, so the message shows which check
  // comes first. The twenty equal ids above pass, so repeats are allowed.
  twenty.push_back("bad id");
  EXPECT_EQ(send_error("x", twenty), std::string(messages::attachments));
  EXPECT_EQ(send_error("x", {"f1", "bad id"}), std::string(messages::identifier));
}

std::string meeting_error(std::string title, std::string description = "") {
  return translation_error(request_for(MeetingSchedule{MeetingDraft{std::move(title),
                                                                    std::move(description),
                                                                    "2026-05-04T09:00:00Z",
                                                                    "2026-05-04T10:00:00Z",
                                                                    MeetingVisibility::workspace,
                                                                    std::nullopt,
                                                                    {},
                                                                    false,
                                                                    false}}));
}

// The title needs 2 to 160 units after trimming, the description at most 4000 as written. 80
// astral characters make 160 units and 81 make 162.
TEST(MeetingText, TitleTrimmedDescriptionUntrimmed) {
  const std::string lengths(messages::meeting_lengths);
  EXPECT_EQ(meeting_error(" a "), lengths);
  EXPECT_EQ(meeting_error(" ab "), "");
  EXPECT_EQ(meeting_error(repeat(astral, 80)), "");
  EXPECT_EQ(meeting_error(repeat(astral, 81)), lengths);
  EXPECT_EQ(meeting_error("  " + repeat("t", 160) + "  "), "");
  EXPECT_EQ(meeting_error("ok", repeat(" ", 4000)), "");
  EXPECT_EQ(meeting_error("ok", repeat(" ", 4001)), lengths);
}

std::string email_error(std::string email) {
  return translation_error(request_for(InvitationSend{
      InvitationDraft{std::move(email), InvitationRole::member, {}, std::nullopt, std::nullopt}}));
}

// The address is trimmed first and then measured. 252 letters plus "@b" make 254 bytes and pass,
// even with a blank on each side.
TEST(InvitationEmail, OneAtSignNoInnerBlanksAtMost254Bytes) {
  const std::string email(messages::invitation_email);
  EXPECT_EQ(email_error("  a@b\t"), "");
  EXPECT_EQ(email_error(ideographic_space + "a@b" + ideographic_space), "");
  EXPECT_EQ(email_error(repeat("a", 252) + "@b"), "");
  EXPECT_EQ(email_error(" " + repeat("a", 252) + "@b "), "");
  EXPECT_EQ(email_error(repeat("a", 253) + "@b"), email);
  // Covers a missing or repeated "@", an empty side, and blanks or controls within the address.
  // The last entry has U+00A0 inside, which trimming cannot remove; its literal is split so that
  // "c" does not join the hex escape.
  for (const std::string bad :
       {"", "   ", "ab", "a@@b", "a@b@c", "@ab", "ab@", "a b@c", "a\tb@c", "a\x01@b",
        "a@b\xC2\xA0"
        "c"}) {
    EXPECT_EQ(email_error(bad), email) << bad;
  }
}

}  // namespace
}  // namespace tavelo::automation_protocol
