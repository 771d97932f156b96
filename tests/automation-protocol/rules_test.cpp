/*
 * Pins the rules that operations share: identifiers, file ids, paging queries, and the capability
 * a raw read path needs. The functions are called directly with values on both sides of each
 * boundary. Results are flattened to one string, the value or "ok" on success and the message on
 * failure, so that a table can hold both kinds.
 */
#include "tavelo/automation_protocol/rules.h"

#include <gtest/gtest.h>

#include <string>

#include "tavelo/automation_protocol/messages.h"

namespace tavelo::automation_protocol {
namespace {

std::string outcome(const Result<void>& result) { return result ? "ok" : result.error(); }

// An identifier has 1 to 128 characters from ASCII letters, digits, "_" and "-". Dots, slashes,
// "?" and "%" are refused, so an id cannot add a segment, a query or an escape to a path.
TEST(IdentifierRule, BoundaryTable) {
  const std::string identifier(messages::identifier);
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"a", "ok"},
      {std::string(128, 'x'), "ok"},
      {"AZaz09_-", "ok"},
      {"", identifier},
      {std::string(129, 'x'), identifier},
      {"a b", identifier},
      {"a.b", identifier},
      {"a/b", identifier},
      {"a?b", identifier},
      {"a%2F", identifier},
      {"caf\xC3\xA9", identifier},
      {std::string("a\0b", 3), identifier},
  };
  // The NUL case is built with its length and keeps all three bytes. A shortened "a" would pass
  // and hide the check.
  for (const auto& c : cases) EXPECT_EQ(outcome(id(c.text)), c.expected) << c.text;
}

// A reserved word counts only as the whole id, so "folders1" and "my-folders" pass. The character
// rule still applies to everything else.
TEST(IdentifierRule, FileIdsRefuseReservedRoutesInAnyCase) {
  const std::string reserved(messages::reserved_file_id);
  for (const char* text : {"folders", "FOLDERS", "Folders", "quarantine", "QuArAnTiNe"}) {
    EXPECT_EQ(outcome(exact_file_id(text)), reserved) << text;
  }
  EXPECT_EQ(outcome(exact_file_id("folders1")), "ok");
  EXPECT_EQ(outcome(exact_file_id("my-folders")), "ok");
  EXPECT_EQ(outcome(exact_file_id("folder s")), std::string(messages::identifier));
}

// The "!" marks a failure, so an error text cannot be taken for a path.
std::string paged_text(const Page& page, const QueryPairs& extra = {}) {
  const auto path = paged("items", page, extra);
  return path ? *path : "!" + path.error();
}

// Limits run from 1 to 100 with both ends included. Without a cursor the query has no cursor key.
TEST(Paging, LimitBoundaries) {
  const std::string limit = "!" + std::string(messages::limit);
  EXPECT_EQ(paged_text({0, std::nullopt}), limit);
  EXPECT_EQ(paged_text({1, std::nullopt}), "items?limit=1");
  EXPECT_EQ(paged_text({100, std::nullopt}), "items?limit=100");
  EXPECT_EQ(paged_text({101, std::nullopt}), limit);
  EXPECT_EQ(paged_text({65535, std::nullopt}), limit);
}

TEST(Paging, CursorBoundariesAndEncoding) {
  const std::string cursor = "!" + std::string(messages::cursor);
  EXPECT_EQ(paged_text({10, std::string(4096, 'c')}),
            "items?limit=10&cursor=" + std::string(4096, 'c'));
  EXPECT_EQ(paged_text({10, std::string(4097, 'c')}), cursor);
  // 4096 bytes are counted, not characters: 2048 two-byte letters pass, one more fails.
  std::string two_byte;
  for (int i = 0; i < 2048; ++i) two_byte += "\xC3\xA9";
  EXPECT_TRUE(paged("items", {10, two_byte}).ok());
  EXPECT_EQ(paged_text({10, two_byte + "\xC3\xA9"}), cursor);
  EXPECT_EQ(paged_text({10, "a\tb"}), cursor);
  EXPECT_EQ(paged_text({10, "a\x7F"}), cursor);
  EXPECT_EQ(paged_text({10, "a\xC2\x85"}), cursor);                           // U+0085
  EXPECT_EQ(paged_text({10, "a\xC2\xA0"}), "items?limit=10&cursor=a%C2%A0");  // U+00A0 passes
  // An empty cursor that is present is still sent as "cursor=", unlike std::nullopt, which leaves
  // the key out.
  EXPECT_EQ(paged_text({10, ""}), "items?limit=10&cursor=");
  // This is form encoding: a blank becomes "+", a real "+" becomes %2B, "*" stays and "~" is
  // escaped.
  EXPECT_EQ(paged_text({10, "a b&c=d+e/f*g~h"}), "items?limit=10&cursor=a+b%26c%3Dd%2Be%2Ff*g%7Eh");
  // Extra pairs follow limit and cursor in the order given and are encoded the same way.
  EXPECT_EQ(paged_text({10, "x"}, {{"folderId", "f 1"}, {"q", "&"}}),
            "items?limit=10&cursor=x&folderId=f+1&q=%26");
}

// The form of the path is judged first, so "files/.." and a leading slash fail as identifiers
// before any route is looked up. Well-formed paths without a known route get the raw path message.
TEST(RawReadPaths, CapabilityTable) {
  const std::string identifier(messages::identifier);
  const std::string raw(messages::raw_path);
  const std::string admin(messages::administrative_route);
  // Fixed segments match with regard to case, so "Files" is unknown, yet "files/Quarantine" is
  // refused in any case. "files/folders" is readable here although exact_file_id refuses that id.
  // In "channels/messages" the second segment is a channel id.
  const struct {
    const char* path;
    std::string expected;
  } cases[] = {
      {"bootstrap", "workspaceRead"},
      {"channels", "workspaceRead"},
      {"conversations", "workspaceRead"},
      {"meetings", "meetingsRead"},
      {"files", "filesRead"},
      {"channels/c1", "workspaceRead"},
      {"channels/messages", "workspaceRead"},
      {"meetings/m1", "meetingsRead"},
      {"files/f1", "filesRead"},
      {"files/folders", "filesRead"},
      {"files/quarantine", admin},
      {"files/Quarantine", admin},
      {"channels/c1/messages", "messagesRead"},
      {"channels/c1/messages/m1", "messagesRead"},
      {"channels/c1/messages/m1/replies", "messagesRead"},
      {"/channels", identifier},
      {"channels/", identifier},
      {"channels//c1", identifier},
      {"", identifier},
      {"channels?limit=1", identifier},
      {"files/..", identifier},
      {"Files", raw},
      {"tasks", raw},
      {"conversations/c1", raw},
      {"bootstrap/x", raw},
      {"channels/c1/Messages", raw},
      {"channels/c1/threads/m1", raw},
      {"channels/c1/messages/m1/Replies", raw},
      {"channels/c1/messages/m1/replies/r1", raw},
      {"meetings/m1/participants", raw},
  };
  for (const auto& c : cases) {
    const auto capability = raw_capability(c.path);
    EXPECT_EQ(capability ? std::string(capability_name(*capability)) : capability.error(),
              c.expected)
        << c.path;
  }
}

}  // namespace
}  // namespace tavelo::automation_protocol
