/*
 * Tests the validation of a workspace notification and its reading from JSON. Link cases go
 * through validate with the other fields held valid, so the error text shows which stage refused
 * the link. A second group covers field lengths and identifier characters, which are judged before
 * the link is looked at. The last test covers the JSON key names and the error for an absent
 * field.
 */
#include <gtest/gtest.h>

#include "workspace_notifications/workspace_notification.h"

namespace tavelo::workspace_notifications {
namespace {

// The id, title and body are valid here, so a failure can come from the link alone.
Result<void> check_link(const std::string& link) {
  return validate(WorkspaceNotification{"n1", "Title", "Body", link});
}

struct LinkCase {
  const char* link;
  const char* error;  // empty: accepted
};

// The scheme matches in either case, but the host must be lower-case workspace. Empty query parts
// are skipped, as in ?&message=m1&, while an empty message value is refused. An unknown section
// such as calendar is a link fault. A known section with the wrong shape is a route fault: files
// without an id, notifications with one, a message on a file, or two messages. A link without //
// after the scheme, or with nothing after the host, is a path fault.
TEST(WorkspaceLink, AcceptsOnlyWorkspaceRoutesAndNamesTheFault) {
  const LinkCase cases[] = {
      {"tavelo://workspace/ws_1/channels/ch-2", ""},
      {"tavelo://workspace/ws_1/channels/ch-2?message=m_3", ""},
      {"tavelo://workspace/ws_1/conversations/c9?message=m1", ""},
      {"tavelo://workspace/ws_1/tasks/t1", ""},
      {"tavelo://workspace/ws_1/notifications", ""},
      {"TAVELO://workspace/ws_1/channels/ch-2", ""},
      {"TaVeLo://workspace/ws_1/notifications", ""},
      {"tavelo://workspace/ws_1/meetings/m1?", ""},
      {"tavelo://workspace/ws_1/channels/c1?message=m%2D1", ""},
      {"tavelo://workspace/ws_1/channels/c1?&message=m1&", ""},

      {"tavelo://Workspace/ws_1/files/f1", "Invalid workspace notification link."},
      {"tavelo://workspace:80/ws_1/files/f1", "Invalid workspace notification link."},
      {"tavelo://user@workspace/ws_1/files/f1", "Invalid workspace notification link."},
      {"tavelo://:pw@workspace/ws_1/files/f1", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1/files/f1#x", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1/calendar/e1", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1/files/f%201", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1/channels/", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1/channels/c1?message=", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1/channels/c1?other=x", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1/channels/c1?message=a+b", "Invalid workspace notification link."},
      {"https://workspace/ws_1/files/f1", "Invalid workspace notification link."},
      {"tavelo://workspace/ws_1", "Invalid workspace notification link."},
      {"tavelo://workspace/a/files/f1/x", "Invalid workspace notification link."},
      {"not a url", "Invalid workspace notification link."},
      {"", "Invalid workspace notification link."},

      {"tavelo://workspace/ws_1/notifications/item1", "Invalid workspace notification route."},
      {"tavelo://workspace/ws_1/files", "Invalid workspace notification route."},
      {"tavelo://workspace/ws_1/files/f1?message=m1", "Invalid workspace notification route."},
      {"tavelo://workspace/ws_1/channels/c1?message=m1&message=m2",
       "Invalid workspace notification route."},

      {"tavelo:workspace/ws_1/files/f1", "Invalid workspace notification path."},
      {"tavelo://workspace", "Invalid workspace notification path."},
  };
  for (const auto& c : cases) {
    const auto result = check_link(c.link);
    // An accepted case has the empty string here, not a null pointer, so reading the first
    // character is valid for each row.
    if (*c.error == '\0') {
      EXPECT_TRUE(result.ok()) << c.link << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << c.link;
      EXPECT_EQ(result.error(), c.error) << c.link;
    }
  }
}

// The refused calls below pair a bad field with a link that is valid or merely too long. They
// expect the general text, not one of the link, route or path texts.
TEST(WorkspaceLink, LimitsAndIdentifierCharactersComeBeforeTheLink) {
  const std::string link = "tavelo://workspace/ws_1/notifications";
  const auto with = [&](std::string id, std::string title, std::string body, std::string deep) {
    return validate(
        WorkspaceNotification{std::move(id), std::move(title), std::move(body), std::move(deep)});
  };
  // The limits are inclusive: 256 for the id, 1024 for the title and 4096 for the body. Title and
  // body may be empty, the id may not.
  EXPECT_TRUE(with(std::string(256, 'a'), "", "", link).ok());
  EXPECT_TRUE(with("n", std::string(1024, 't'), std::string(4096, 'b'), link).ok());

  // The link has 37 characters, so one ? and 2011 x make 2049, one more than the limit. The query
  // would also be refused as a link fault, so the general text proves that the length is checked
  // first.
  const std::string too_long_link = link + "?" + std::string(2048 - link.size(), 'x');
  ASSERT_EQ(too_long_link.size(), 2049u);
  for (const auto& refused : {
           with(std::string(257, 'a'), "", "", link),
           with("", "", "", link),
           with("a\tb", "", "", link),
           with("a\x7f", "", "", link),
           with("a\xc2\x85", "", "", link),  // U+0085, a C1 control
           with("n", std::string(1025, 't'), "", link),
           with("n", "", std::string(4097, 'b'), link),
           with("n", "", "", too_long_link),
       }) {
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Invalid workspace notification.");
  }
  // Characters beyond the C1 block are fine in an identifier.
  EXPECT_TRUE(with("n-\xc2\xa0-\xc3\xa4", "", "", link).ok());
}

TEST(WorkspaceNotificationRecord, ReadsTheFourStringsAndIgnoresUnknownKeys) {
  auto read = json::read<WorkspaceNotification>(
      Json::parse(R"({"notificationId":"n","title":"t","body":"b","deepLink":"l","extra":1})"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->deep_link, "l");
  // Title, body and deepLink are all absent, and the error names the title.
  auto missing = json::read<WorkspaceNotification>(Json::parse(R"({"notificationId":"n"})"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing field `title`");
}

}  // namespace
}  // namespace tavelo::workspace_notifications
