// Runs every raw envelope of corpus/envelopes.txt through reading, authorization against a grant
// for ws_1, and both translations.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tavelo/automation_protocol/automation_protocol.h"

namespace tavelo::automation_protocol {
namespace {

struct CorpusCase {
  int line = 0;
  // By index: 0 case name, 1 granted capabilities, 2 raw envelope, 3 read result, 4 authorization
  // result, 5 API call, 6 deep link.
  std::vector<std::string> fields;
};

// Splits at the three characters " | ", so "a | b" gives "a" and "b", and a line without a
// separator gives one field. An envelope holding that sequence itself would be cut in two and fail
// the check for seven fields.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t separator = line.find(" | ", start);
    // When no separator is left, the count passed to substr still exceeds what remains, so the
    // last field runs to the end of the line.
    fields.push_back(line.substr(start, separator - start));
    if (separator == std::string::npos) return fields;
    start = separator + 3;
  }
}

std::vector<CorpusCase> load_corpus() {
  // A file that cannot be opened yields no cases rather than an error here. The test's minimum
  // case count catches that.
  std::ifstream file(TAVELO_PROTOCOL_CORPUS);
  std::vector<CorpusCase> cases;
  std::string line;
  // Skipped comments and blank lines are counted too, so the number matches the line in the corpus
  // file.
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line.front() == '#') continue;
    cases.push_back({number, split_fields(line)});
  }
  return cases;
}

std::vector<Capability> granted(const std::string& text) {
  std::vector<Capability> list;
  if (text == "none") return list;
  if (text == "all") {
    for (std::size_t i = 0; i < capability_count; ++i) list.push_back(static_cast<Capability>(i));
    return list;
  }
  std::size_t start = 0;
  // The last name ends at text.size(), which sets start to size + 1 and ends the loop. An empty
  // text still enters once and fails as an unknown capability; an empty grant is written "none".
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const auto capability = capability_from_name(text.substr(start, comma - start));
    EXPECT_TRUE(capability.has_value()) << "unknown capability in " << text;
    if (capability) list.push_back(*capability);
    start = comma + 1;
  }
  return list;
}

std::string describe(const Result<std::optional<ApiCall>>& call) {
  // The "!" keeps a failure apart from a call and from "none", the success that has no call.
  if (!call) return "!" + call.error();
  if (!call->has_value()) return "none";
  const ApiCall& value = **call;
  std::string text = value.method + " " + value.path;
  if (!value.body.is_null()) text += " " + value.body.dump();
  return text;
}

std::string describe(const Result<std::optional<std::string>>& link) {
  if (!link) return "!" + link.error();
  return link->value_or("none");
}

TEST(EnvelopeCorpus, EveryCaseReadsAuthorizesAndTranslatesAsRecorded) {
  const std::vector<CorpusCase> cases = load_corpus();
  ASSERT_GT(cases.size(), 100u) << "corpus not found at " << TAVELO_PROTOCOL_CORPUS;
  for (const CorpusCase& c : cases) {
    ASSERT_EQ(c.fields.size(), 7u) << "line " << c.line;
    SCOPED_TRACE("line " + std::to_string(c.line) + ": " + c.fields[0]);
    const std::string& expected_read = c.fields[3];
    const auto envelope = read_envelope(c.fields[2]);
    if (expected_read == "unreadable") {
      EXPECT_FALSE(envelope.ok());
      // Nothing can be checked without a request, so fields 4 to 6 of an unreadable case are not
      // compared, though they must be present.
      continue;
    }
    ASSERT_EQ(expected_read, "ok");
    ASSERT_TRUE(envelope.ok()) << envelope.error();
    // Every readable envelope in the corpus has to carry this token.
    EXPECT_TRUE(envelope->token_matches("t0k"));
    const Request& request = envelope->request;

    const auto authorization = request.authorize("ws_1", granted(c.fields[1]));
    EXPECT_EQ(authorization.ok() ? std::string("ok") : authorization.error(), c.fields[4]);
    // Translation is checked even when authorization failed, so fields 5 and 6 need real
    // expectations in refused cases too.
    const auto call = request.api_call();
    EXPECT_EQ(describe(call), c.fields[5]);
    EXPECT_EQ(describe(request.deep_link()), c.fields[6]);

    // The server asks again after authorizing and must get the same answer.
    EXPECT_EQ(describe(request.api_call()), describe(call));
    // A dry run is authorized exactly like the request it describes.
    Request flipped = request;
    flipped.dry_run = !request.dry_run;
    const auto flipped_authorization = flipped.authorize("ws_1", granted(c.fields[1]));
    EXPECT_EQ(flipped_authorization.ok(), authorization.ok());
  }
}

}  // namespace
}  // namespace tavelo::automation_protocol
