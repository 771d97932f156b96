/*
 * Pins the exact text that the protocol types write, so a change in key order, spacing or null
 * handling shows up as a byte difference. Responses and the connection credential are compared as
 * strings, while capabilities are also read back from what was written. The cases share no state
 * and need no server, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "tavelo/automation_protocol/automation_protocol.h"

namespace tavelo::automation_protocol {
namespace {

TEST(Writers, SuccessResponseBytes) {
  // The keys go in as zeta, alpha and b, a, and are expected in ascending order at both levels,
  // while the envelope around them keeps a fixed order of its own.
  nlohmann::json data = {{"zeta", 1}, {"alpha", {{"b", true}, {"a", nullptr}}}};
  EXPECT_EQ(
      Response::success("r-1", data).serialize(),
      R"({"version":1,"requestId":"r-1","ok":true,"data":{"alpha":{"a":null,"b":true},"zeta":1},"error":null})");
  EXPECT_EQ(Response::success("r-1", nullptr).serialize(),
            R"({"version":1,"requestId":"r-1","ok":true,"data":null,"error":null})");
}

TEST(Writers, FailureResponseBytesEchoTheRequestIdAsReceived) {
  EXPECT_EQ(Response::rejected("bad id \"\xC3\xA9\"").serialize(),
            "{\"version\":1,\"requestId\":\"bad id \\\"\xC3\xA9\\\"\",\"ok\":false,\"data\":null,"
            "\"error\":{\"code\":\"requestRejected\",\"message\":\"The command failed or is no "
            "longer authorized. Check the active workspace, grant, and resource permissions in "
            "Tavelo Desktop.\"}}");
}

TEST(Writers, ConnectionCredentialBytes) {
  const ConnectionCredential credential{
      49152, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "ws_1",
      1767225600};
  EXPECT_EQ(
      credential.serialize(),
      R"({"port":49152,"token":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","workspaceId":"ws_1","expiresAtUnix":1767225600})");
}

TEST(Writers, TextThatIsNotUtf8IsReplacedNotThrown) {
  // The byte 0xFF becomes the three bytes of U+FFFD. The 36 bytes compared are 26 up to the
  // opening quote of the id, 1 for r, 3 for the replacement and 6 for the rest.
  EXPECT_EQ(Response::rejected("r\xFF").serialize().substr(0, 36),
            "{\"version\":1,\"requestId\":\"r\xEF\xBF\xBD\",\"ok\"");
}

TEST(Capabilities, WrittenAndReadAsNamesInListOrder) {
  const std::vector<Capability> list = {Capability::navigation, Capability::filesRead,
                                        Capability::navigation};
  const nlohmann::json written = serialize(std::span<const Capability>(list));
  EXPECT_EQ(written.dump(), R"(["navigation","filesRead","navigation"])");
  EXPECT_EQ(serialize(Capability::filePermissionsWrite).dump(), R"("filePermissionsWrite")");
  const auto read = read_capabilities(written);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, list);
  // Counting up with a cast needs the enum values to run from 0 to capability_count - 1 without
  // gaps.
  for (std::size_t i = 0; i < capability_count; ++i) {
    const auto capability = static_cast<Capability>(i);
    EXPECT_EQ(capability_from_name(capability_name(capability)), capability);
  }
}

TEST(Capabilities, ReadingRefusesAnythingButAnArrayOfNames) {
  for (const nlohmann::json& value :
       {nlohmann::json("filesRead"), nlohmann::json::parse(R"(["FilesRead"])"),
        nlohmann::json::parse(R"([{"filesRead":null}])"), nlohmann::json::parse(R"([1])"),
        nlohmann::json::parse(R"({"a":"filesRead"})"), nlohmann::json(nullptr)}) {
    EXPECT_FALSE(read_capabilities(value).ok()) << value.dump();
  }
  EXPECT_TRUE(read_capabilities(nlohmann::json::array()).ok());
}

}  // namespace
}  // namespace tavelo::automation_protocol
