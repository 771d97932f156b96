/*
 * Tests ranged downloads of one file version from the storage host, and the text preview built on
 * them. A download plan supplies the URL, size and digest; the URL is checked against the host,
 * workspace and file, and the wanted range is cut to the file size. The answer must then match
 * that range exactly before its bytes are returned as base64. The preview fetches the plan with a
 * workspace lease, sends none of it to the storage host, and checks afterwards that the lease is
 * still the same.
 */
#include "automation_files/versioned_download.h"

#include <gtest/gtest.h>

#include "workspace_fixture.h"
#include "workspaces/file_preview.h"
#include "workspaces/workspace_leases.h"

namespace tavelo::automation_files {
namespace {

using workspaces::testing::FixtureRequest;
using workspaces::testing::FixtureResponse;

constexpr const char* kHost = "tavelo-workspaces.s3.eu-central-1.amazonaws.com";
constexpr const char* kObjectPath = "/workspaces/ws-alpha/files/file-1/versions/obj-v1";
// The digest is in upper case on purpose: the finished chunk must show it in lower case.
const std::string kSha(64, 'A');

// The defaults form a plan that passes each check, so a test changes only the size or the URL.
Json plan(std::uint64_t size, std::string url = std::string("https://") + kHost + kObjectPath +
                                                "?versionId=v1&X-Sig=abc") {
  return Json{{"fileId", "file-1"},         {"versionId", "v1"}, {"downloadUrl", url},
              {"sizeBytes", size},          {"sha256", kSha},    {"name", "a.txt"},
              {"contentType", "text/plain"}};
}

class Downloads : public workspaces::testing::WorkspaceTest {
 protected:
  // The default window of 65536 bytes is larger than the small files used here, so the range is
  // cut to the file size.
  Result<FileChunk> download(Json p, std::uint64_t offset = 0, std::uint32_t length = 65536,
                             std::optional<std::string> version = std::nullopt) {
    return run(download_chunk(DownloadServices{auth.services->http, kHost}, std::move(p),
                              "ws-alpha", "file-1", std::move(version), offset, length));
  }
  // Routing again replaces the earlier answer, which lets one test go through many cases. Without
  // a content range the header is missing, not empty.
  void answer(int status, std::string body, std::optional<std::string> content_range) {
    FixtureResponse response{status, {}, std::move(body), false};
    if (content_range) response.headers.push_back({"Content-Range", *content_range});
    fixture.route("GET", kObjectPath, response);
  }
};

TEST_F(Downloads, AnExact206GivesTheChunkWithoutCredentials) {
  answer(206, "0123456789", "bytes 0-9/10");
  auto chunk = download(plan(10));
  ASSERT_TRUE(chunk.ok()) << chunk.error();
  // The whole reply is compared as text, so the key names, their order and the lower-case digest
  // are fixed here.
  EXPECT_EQ(
      to_json(*chunk).dump(),
      R"({"bytesBase64":"MDEyMzQ1Njc4OQ==","contentType":"text/plain","fileId":"file-1","name":"a.txt","offset":0,"sha256":")" +
          std::string(64, 'a') + R"(","sizeBytes":10,"versionId":"v1"})");
  const auto sent = fixture.requests().back();
  // The request asked for 65536 bytes of a 10-byte file, so the last byte is 9. The URL carries
  // its own signature, and no Authorization header may go to the storage host.
  EXPECT_EQ(sent.header("Range"), "bytes=0-9");
  EXPECT_FALSE(sent.header("Authorization"));
  EXPECT_EQ(sent.header("User-Agent"), "TaveloDesktopAutomation/1.0");
}

TEST_F(Downloads, EveryWrongAnswerIsRefusedWithItsText) {
  // A null text marks the one accepted row. An empty file must be answered with 200 and no body,
  // any other file with 206, the exact range and the exact number of bytes. A total of 11 for a
  // 10-byte plan means another version and is refused, even though the range itself fits.
  const std::tuple<std::uint64_t, int, std::string, std::optional<std::string>, const char*>
      cases[] = {
          {0, 200, "", std::nullopt, nullptr},
          {0, 206, "", std::nullopt, "Empty file could not be downloaded."},
          {0, 200, "x", std::nullopt, "File server exceeded the requested range."},
          {10, 200, "0123456789", std::nullopt, "File range request returned HTTP 200."},
          {10, 302, "", std::nullopt, "File range request returned HTTP 302."},
          {10, 206, "0123456789", "bytes 0-9/11",
           "File server returned a different range or version size."},
          {10, 206, "0123456789", std::nullopt,
           "File server returned a different range or version size."},
          {10, 206, "0123456789X", "bytes 0-9/10", "File server exceeded the requested range."},
          {10, 206, "012345678", "bytes 0-9/10", "File server returned an incomplete range."},
      };
  for (const auto& [size, status, body, content_range, text] : cases) {
    answer(status, body, content_range);
    auto chunk = download(plan(size));
    if (!text) {
      ASSERT_TRUE(chunk.ok()) << chunk.error();
      EXPECT_EQ(chunk->bytes_base64, "");
      continue;
    }
    ASSERT_FALSE(chunk.ok()) << status << " " << body;
    EXPECT_EQ(chunk.error(), text) << status << " " << body;
  }
  // The first request belongs to the accepted empty file. No byte range can describe zero bytes,
  // so the header is left out.
  EXPECT_FALSE(fixture.requests().front().header("Range")) << "an empty file asks for no range";
}

TEST_F(Downloads, AWrongHeadOrABodyPastTheRangeEndsAtOnceThoughTheServerThenStalls) {
  // Each answer declares a long body, sends part of it and stalls: none may wait out the 25 s.
  const std::tuple<int, std::optional<std::string>, std::string, const char*> cases[] = {
      {200, std::nullopt, "0123456789", "File range request returned HTTP 200."},
      {206, "bytes 0-9/11", "", "File server returned a different range or version size."},
      {206, "bytes 0-9/10", "0123456789X", "File server exceeded the requested range."},
  };
  for (const auto& [status, content_range, body, text] : cases) {
    FixtureResponse response{status, {}, body, false};
    if (content_range) response.headers.push_back({"Content-Range", *content_range});
    response.stall_after_body_of = 1'000'000;
    fixture.route("GET", kObjectPath, response);
    EXPECT_EQ(download(plan(10)).error(), text) << status << " " << body;
  }
}

TEST_F(Downloads, ARedirectIsNotFollowed) {
  fixture.route(
      "GET", kObjectPath,
      FixtureResponse{302, {{"Location", "https://api.tavelo.app/elsewhere"}}, "", false});
  EXPECT_EQ(download(plan(10)).error(), "File range request returned HTTP 302.");
  // One request shows that the Location was not visited; the 302 is reported like any other wrong
  // status.
  EXPECT_EQ(fixture.requests().size(), 1u);
}

TEST(ByteRanges, ClampToTheFileAndRefuseWhatCannotBeServed) {
  // The last byte is the smaller of offset plus length and the file size, less one. Here 0 + 65536
  // gives byte 65535 of 100000.
  EXPECT_EQ((*range(0, 65536, 100000))->content_range, "bytes 0-65535/100000");
  // The longest allowed window starts at the last byte of a 100-byte file, so it shrinks to that
  // one byte.
  EXPECT_EQ((*range(99, 1'048'576, 100))->range, "bytes=99-99");
  EXPECT_EQ((*range(99, 1'048'576, 100))->count, 1u);
  // An empty file read from offset 0 is a success without a range, which the caller has to tell
  // apart from an error.
  EXPECT_FALSE(*range(0, 5, 0));
  // Refused are a length of zero, a length one over the maximum, an offset equal to the size, and
  // an offset past the start of an empty file.
  for (auto [offset, length, size] :
       {std::tuple<std::uint64_t, std::uint32_t, std::uint64_t>{0, 0, 5},
        {0, 1'048'577, 5},
        {5, 1, 5},
        {1, 1, 0}}) {
    EXPECT_EQ(range(offset, length, size).error(), "Requested file range is invalid.");
  }
  const auto max = std::numeric_limits<std::uint64_t>::max();
  // The offset is below the size and so passes that check, but adding 5 would wrap around to 3.
  // The sum must be tested before it is cut to the size.
  EXPECT_EQ(range(max - 1, 5, max).error(), "File range overflow.");
}

TEST(TrustedUrl, OnlyTheFilesVersionsOnTheStorageHostPass) {
  const std::string base = std::string("https://") + kHost;
  // Reads the URL through the real plan parser, so the checks see the same type as in a download.
  auto with_url = [](std::string url) {
    auto p = json::read<DownloadPlan>(plan(1, std::move(url)));
    return *p;
  };
  EXPECT_TRUE(
      trusted_url(kHost, "ws-alpha", "file-1", with_url(base + kObjectPath + "?versionId=x")).ok());
  // Once the .. is resolved, the path points to file-2. It must be compared in its resolved form,
  // because the raw text still begins with the folder of file-1.
  EXPECT_EQ(
      trusted_url(
          kHost, "ws-alpha", "file-1",
          with_url(base + "/workspaces/ws-alpha/files/file-1/../file-2/versions/a-v1?versionId=x"))
          .error(),
      "Download authority is outside the requested file.");
  EXPECT_EQ(trusted_url(kHost, "w", "f", with_url("not a url")).error(),
            "Invalid download authority.");
  // Each URL breaks one rule: scheme, port, user info, fragment, host, or exactly one versionId
  // that is not empty. The last two break the object name, which must be a single segment, and
  // objv1 lacks the hyphen of the accepted obj-v1.
  const std::string refused[] = {
      "http://" + std::string(kHost) + kObjectPath + "?versionId=x",
      base + ":8443" + kObjectPath + "?versionId=x",
      "https://u:p@" + std::string(kHost) + kObjectPath + "?versionId=x",
      base + kObjectPath + "?versionId=x#f",
      "https://evil.example" + std::string(kObjectPath) + "?versionId=x",
      base + kObjectPath,
      base + kObjectPath + "?versionId=x&versionId=y",
      base + kObjectPath + "?versionId=",
      base + "/workspaces/ws-alpha/files/file-1/versions/objv1?versionId=x",
      base + "/workspaces/ws-alpha/files/file-1/versions/obj-v1/more-v1?versionId=x",
  };
  for (const auto& url : refused) {
    EXPECT_EQ(trusted_url(kHost, "ws-alpha", "file-1", with_url(url)).error(),
              "Download authority failed its file, region or integrity boundary.")
        << url;
  }
  auto bad_digest = with_url(base + kObjectPath + "?versionId=x");
  // The length of 64 is right, so the refusal is due to the g, which is no hexadecimal digit.
  bad_digest.sha256 = std::string(63, 'a') + "g";
  EXPECT_FALSE(trusted_url(kHost, "ws-alpha", "file-1", bad_digest).ok());
}

class Preview : public workspaces::testing::WorkspaceTest {
 protected:
  // A preview needs a held lease to fetch its plan, so each test starts with one exchanged.
  Preview() {
    route_session("lease-1");
    EXPECT_TRUE(run(workspaces::exchange_workspace_lease(leases, auth, "ws-alpha")).ok());
  }
  Result<FileChunk> preview(std::optional<std::string> version = std::nullopt) {
    return run(workspaces::tavelo_workspace_file_preview(leases, auth, "ws-alpha", "file-1",
                                                         std::move(version)));
  }
};

TEST_F(Preview, FetchesThePlanWithTheLeaseAndTheFirstWindowWithout) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/files/file-1/download",
                FixtureResponse::json(200, plan(100000).dump()));
  fixture.route(
      "GET", kObjectPath,
      FixtureResponse{
          206, {{"Content-Range", "bytes 0-65535/100000"}}, std::string(65536, 'x'), false});
  auto chunk = preview();
  ASSERT_TRUE(chunk.ok()) << chunk.error();
  // 65536 bytes are 21845 groups of three and one byte more. The groups give 87380 characters and
  // the odd byte a padded group of 4, so 87384 in all.
  EXPECT_EQ(chunk->bytes_base64.size(), 65536u / 3 * 4 + 4);
  // The plan says v1, so a caller that asks for another version gets an error and not the bytes of
  // v1.
  EXPECT_EQ(preview("other").error(), "The download version changed.");
}

TEST_F(Preview, RefusesNonTextTypesAndInvalidatesOnA401) {
  auto html = plan(10);
  // The content type is compared as a whole, so even text/plain is refused once a charset follows
  // it.
  html["contentType"] = "text/plain; charset=utf-8";
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/files/file-1/download",
                FixtureResponse::json(200, html.dump()));
  EXPECT_EQ(preview().error(), "Dieses Dateiformat unterstützt keine Textvorschau.");
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/files/file-1/download",
                FixtureResponse::json(401, ""));
  EXPECT_EQ(preview().error(),
            "Die Workspace-Sitzung ist abgelaufen. Bitte Workspace erneut auswählen.");
  // The 401 also ended the lease, so the next preview fails for that reason.
  EXPECT_EQ(preview().error(), workspaces::kInvalidatedText);
}

TEST_F(Preview, ALeaseReplacedDuringTheDownloadDropsTheBytes) {
  fixture.route("GET", "/api/workspaces/v1/ws-alpha/files/file-1/download",
                FixtureResponse::json(200, plan(10).dump()));
  // The handler swaps the lease while the download is still under way. Its answer is a correct
  // range, so the failure can only come from the check of the lease after the download. Without
  // that check, bytes fetched under the old lease would show up in the new workspace context.
  fixture.route("GET", kObjectPath, [this](const FixtureRequest&) {
    route_session("lease-2");
    auto exchanged = run(workspaces::exchange_workspace_lease(leases, auth, "ws-alpha"));
    EXPECT_TRUE(exchanged.ok());
    return FixtureResponse{206, {{"Content-Range", "bytes 0-9/10"}}, "0123456789", false};
  });
  EXPECT_EQ(preview().error(),
            "Der Workspace-Kontext wurde geändert. Bitte Vorschau erneut öffnen.");
}

}  // namespace
}  // namespace tavelo::automation_files
