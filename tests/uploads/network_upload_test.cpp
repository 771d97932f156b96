/*
 * Sends staged uploads over local HTTPS fixtures and compares what arrives there with what was
 * asked for. A test stages clipboard bytes or a file under a fresh token, then an upload takes
 * that entry from the store and sends it, either as a plain PUT to a storage host or as a
 * multipart form to the session's backend. Taking spends the token, so trying it a second time
 * shows whether an earlier refusal came before or after the take. The backend tests also share the
 * session's access token, which a 401 answer can replace or clear.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "../auth/session_fixture.h"
#include "support/temp_dir.h"
#include "uploads/multipart_upload.h"
#include "uploads/pending_upload_store.h"
#include "uploads/presigned_upload.h"

namespace tavelo::uploads {
namespace {

using tavelo::testing::FixtureRequest;
using tavelo::testing::FixtureResponse;

constexpr const char* kBucketHost = "tavelo-channel-media.s3.eu-central-1.amazonaws.com";
constexpr const char* kUploadsHost = "uploads.tavelo.app";

TEST(ValidateUploadUrl, AdmitsOnlyHttpsToTheUploadsHostOrABucketHost) {
  const UploadSettings settings;
  // Host case, an explicit port 443 and a fragment make no difference. Another port, plain http or
  // any user info, even a password without a user, is refused. The host must match in full:
  // neither the extra leading `x`, nor the extra domain at the end, nor a subdomain of the uploads
  // host passes.
  const std::pair<const char*, bool> cases[] = {
      {"https://tavelo-channel-media.s3.eu-central-1.amazonaws.com/k?X-Amz-Signature=1", true},
      {"https://tavelo-document-vault.s3-eu-west-1.amazonaws.com/k", true},
      {"https://tavelo-workspaces.s3.amazonaws.com/k", true},
      {"https://TAVELO-WORKSPACES.s3.amazonaws.com:443/k", true},
      {"https://uploads.tavelo.app/x#frag", true},
      {"https://tavelo-workspaces.s3.amazonaws.com:8443/k", false},
      {"http://tavelo-workspaces.s3.amazonaws.com/k", false},
      {"https://user@tavelo-workspaces.s3.amazonaws.com/k", false},
      {"https://:pw@tavelo-workspaces.s3.amazonaws.com/k", false},
      {"https://xtavelo-workspaces.s3.amazonaws.com/k", false},
      {"https://tavelo-workspaces.s3.amazonaws.com.evil.test/k", false},
      {"https://tavelo-workspaces.amazonaws.com/k", false},
      {"https://a.uploads.tavelo.app/k", false},
  };
  for (const auto& [text, allowed] : cases) {
    auto checked = validate_upload_url(settings, text);
    if (allowed) {
      EXPECT_TRUE(checked.ok()) << text;
    } else {
      // A URL that was wrongly admitted yields "" here and fails with its text printed, rather
      // than being asked for an error it does not have.
      EXPECT_EQ(checked.ok() ? "" : checked.error(), "Die Upload-URL ist nicht erlaubt.") << text;
    }
  }
  // Text that cannot be parsed as a URL gets a message of its own, apart from the one for a URL
  // that is refused.
  EXPECT_EQ(validate_upload_url(settings, "not a url").error(), "Ungültige Upload-URL.");
}

TEST(ObjectVersionId, KeepsOnlyPlainVisibleText) {
  EXPECT_EQ(object_version_id(std::nullopt), std::nullopt);
  // S3 uses the literal text "null" as the version of objects stored without versioning, so it
  // counts as no version.
  EXPECT_EQ(object_version_id("null"), std::nullopt);
  EXPECT_EQ(object_version_id(" \t "), std::nullopt);
  // Control bytes and non-ASCII text discard the whole value; they are not stripped out of it.
  // Only blanks at the ends are trimmed, as the last case shows.
  EXPECT_EQ(object_version_id("v\x01"), std::nullopt);
  EXPECT_EQ(object_version_id("v\xc3\xa4"), std::nullopt);
  EXPECT_EQ(object_version_id(std::string(1025, 'v')), std::nullopt);
  EXPECT_EQ(object_version_id("  abc.123 "), "abc.123");
}

// Joins the session fixture with a separate upload store, a storage server and a temporary
// directory. The multipart tests build on it too.
class NetworkUploads : public auth::testing::SessionTest {
 protected:
  // The store gets its runtime before the first insert. The client factory can only be built here,
  // because it needs the executor of the session's runtime and the transport of `storage`, which
  // is already constructed by then.
  NetworkUploads() {
    uploads.runtime = &runtime;
    factory.emplace(runtime.executor(), storage.transport());
  }
  // A failed insert is recorded but does not stop the test, so the token is returned in either
  // case.
  std::string stage(PendingUpload upload) {
    auto token = new_upload_token();
    auto inserted = run(insert_pending_upload(uploads, token, std::move(upload)));
    EXPECT_TRUE(inserted.ok());
    return token;
  }
  std::string stage_bytes(std::string bytes, std::string type = "image/png",
                          std::string name = "a.png") {
    return stage(
        PendingUpload{ClipboardSource{std::make_shared<const std::string>(std::move(bytes))},
                      std::move(name), std::move(type), Clock::now() + std::chrono::minutes(10)});
  }
  // The entry holds only the path, while the content stays on disk until the upload reads it. A
  // test can therefore change the file between staging and sending.
  std::string stage_file(const std::string& content, std::string name = "photo.jpg",
                         std::string type = "image/jpeg") {
    auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return stage(PendingUpload{FileSource{path}, std::move(name), std::move(type),
                               Clock::now() + std::chrono::minutes(10)});
  }
  Result<UploadFileResult> put(UploadFileRequest request) {
    return run(upload_file(uploads, runtime, *factory, settings, std::move(request)));
  }
  // A request that passes the URL and method checks by default; tests then alter the one part they
  // are about.
  static UploadFileRequest plan(std::string token, std::string method = "PUT") {
    return UploadFileRequest{std::move(token),
                             std::string("https://") + kBucketHost + "/obj?X-Amz-Signature=s",
                             std::move(method),
                             {}};
  }

  // One server answers for both host names, so a redirect from the bucket host to the uploads host
  // would really arrive and be counted. `factory` is declared later and so is destroyed before the
  // storage it takes its transport from.
  tavelo::testing::HttpsFixture storage{{kBucketHost, kUploadsHost}};
  std::optional<http::ClientFactory> factory;
  UploadSettings settings;
  PendingUploadState uploads;
  tavelo::testing::TempDir dir{"tavelo-uploads-net-"};
};

TEST_F(NetworkUploads, APresignedPutStreamsTheFileWithOnlyTheForwardedHeaders) {
  // The blanks around the version must be gone from the result, which is expected to be "v-1".
  storage.route("PUT", "/obj", FixtureResponse{200, {{"x-amz-version-id", " v-1 "}}, "", false});
  auto token = stage_file("file-bytes");
  // The method is compared without regard to case, so "pUt" goes out as a PUT and matches the
  // route.
  auto request = plan(token, "pUt");
  request.headers = {{"Content-Type", "image/jpeg"},
                     {"X-Amz-Meta-Owner", "u1"},
                     {"Authorization", "Bearer leaked"},
                     {"Content-Length", "999"},
                     {"Cookie", "c"}};
  auto result = put(std::move(request));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->object_version_id, "v-1");
  const auto sent = storage.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, "file-bytes");
  EXPECT_EQ(sent[0].target, "/obj?X-Amz-Signature=s");
  EXPECT_EQ(sent[0].header("Content-Type"), "image/jpeg");
  EXPECT_EQ(sent[0].header("X-Amz-Meta-Owner"), "u1");
  // The length comes from the content, 10 bytes for "file-bytes", and the 999 given by the caller
  // is dropped. Passing it on would announce a body that never arrives in full.
  EXPECT_EQ(sent[0].header("Content-Length"), "10");
  EXPECT_FALSE(sent[0].header("Authorization"));
  EXPECT_FALSE(sent[0].header("Cookie"));
  // The service headers belong to backend requests and must not go to the storage host.
  EXPECT_FALSE(sent[0].header("x-fenro-app-id"));
  // Spent: a second try needs a new token.
  EXPECT_EQ(put(plan(token)).error(), kUploadExpiredText);
}

TEST_F(NetworkUploads, RefusedMethodsAndUrlsLeaveTheTokenStaged) {
  storage.route("PUT", "/obj", FixtureResponse{200, {}, "", false});
  // One token serves all three attempts. The last can succeed only because the method and the URL
  // are checked before the entry is taken from the store.
  auto token = stage_bytes("");
  // Case is ignored in the method but blanks are not trimmed, so " PUT" is refused.
  EXPECT_EQ(put(plan(token, " PUT")).error(), "Nur PUT-Uploads sind erlaubt.");
  auto elsewhere = plan(token);
  elsewhere.url = "https://uploads.tavelo.app:8443/obj";
  EXPECT_EQ(put(std::move(elsewhere)).error(), "Die Upload-URL ist nicht erlaubt.");
  auto result = put(plan(token));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->object_version_id);
  // An empty upload is allowed here, unlike for images and memos, and states its length as 0.
  // Being the first recorded request, it also shows that the two refusals sent nothing.
  EXPECT_EQ(storage.requests().at(0).header("Content-Length"), "0");
}

TEST_F(NetworkUploads, StorageFailuresRedirectsAndBadHeadersSpendTheToken) {
  storage.route("PUT", "/obj", FixtureResponse{403, {}, "denied", false});
  storage.route(
      "PUT", "/moved",
      FixtureResponse{
          307, {{"Location", std::string("https://") + kUploadsHost + "/obj"}}, "", false});
  auto token = stage_bytes("x");
  EXPECT_EQ(put(plan(token)).error(), "Upload antwortete mit Status 403.");
  // The token is gone although the storage refused the bytes: the take happens before sending, and
  // a failure does not put the entry back.
  EXPECT_EQ(put(plan(token)).error(), kUploadExpiredText);

  auto moved = plan(stage_bytes("x"));
  moved.url = std::string("https://") + kBucketHost + "/moved";
  // A 307 is reported as a failed status like any other. Following it would send the body to an
  // address that never went through the URL check.
  EXPECT_EQ(put(std::move(moved)).error(), "Upload antwortete mit Status 307.");

  auto smuggled = plan(stage_bytes("x"));
  // A line break inside a value would start a second header on the wire, so the request has to
  // fail before it is sent.
  smuggled.headers = {{"x-amz-meta-a", "ok\r\nAuthorization: x"}};
  EXPECT_TRUE(put(std::move(smuggled)).error().starts_with("Upload fehlgeschlagen: "));
  // The single hit is the 403 from the start. The request with the line break is aimed at `/obj`
  // as well, so it would also have raised this count.
  EXPECT_EQ(storage.count("PUT", "/obj"), 1u);  // the redirect target was never reached
}

TEST_F(NetworkUploads, AFileReplacedByADirectoryIsRefusedWhenTheUploadRuns) {
  auto token = stage_file("x", "gone.jpg");
  std::filesystem::remove(dir.path() / "gone.jpg");
  // The path still exists, so a mere existence check would pass. The kind of file has to be tested
  // when the upload runs, not just when it is staged.
  std::filesystem::create_directory(dir.path() / "gone.jpg");
  EXPECT_EQ(put(plan(token)).error(), "Der ausgewählte Pfad ist keine Datei.");
}

// The multipart uploads go to the backend fixture of the session.
class MultipartUploads : public NetworkUploads {
 protected:
  // Starts each test with a live access token in memory and a stored refresh token, so a refresh
  // happens only when the backend rejects "access-1". The retry test relies on the refresh reply
  // bringing "access-2".
  MultipartUploads() {
    store_refresh_token("refresh-1");
    fixture.route("POST", "/api/mobile/auth/refresh",
                  FixtureResponse::json(200, auth::testing::kTokenReply));
    put_in_slot(pair("access-1", std::chrono::hours(1)));
  }
  Result<Json> memo(MemoContentUploadRequest request) {
    return run(upload_memo_content(state, std::move(request)));
  }
  // Needs both states: `uploads` for the entry behind the token, `state` for the session that
  // authorises the request.
  Result<Json> image(std::string token) {
    return run(upload_messenger_image(state, uploads, runtime, {std::move(token)}));
  }
};

TEST_F(MultipartUploads, AMemoIsSentAsOneFilePartWithTheServiceHeadersByteForByte) {
  fixture.route("PUT", "/api/mobile/messenger/memos/m-1/content",
                FixtureResponse::json(200, R"({"memo":"ok"})"));
  // Each argument is given in untidy form. The id is trimmed for the path, the file name loses its
  // inner blank, the type is trimmed and lowercased, and the base64 text is trimmed before it
  // decodes to "hi".
  auto result = memo({" m-1 ", "Mein Memo.webm", " Audio/WebM", " aGk= "});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, Json::parse(R"({"memo":"ok"})"));
  const auto sent = fixture.requests().back();
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_EQ(sent.header("x-fenro-app-id"), "tavelo");
  EXPECT_EQ(sent.header("x-fenro-app-bundle-id"), "com.fenro.tavelo");
  EXPECT_EQ(sent.header("x-fenro-platform"), "macos");
  EXPECT_EQ(sent.header("x-fenro-messenger-contract-version"), "4");
  EXPECT_EQ(sent.header("Authorization"), "Bearer access-1");
  // The boundary is not known in advance, so it is read from the header and the expected body is
  // built around it. That allows comparing the whole body, including every line break.
  const std::string type = sent.header("Content-Type").value_or("");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(type.starts_with(prefix)) << type;
  const std::string boundary = type.substr(prefix.size());
  EXPECT_EQ(sent.body,
            "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"file\"; "
                "filename=\"MeinMemo.webm\"\r\nContent-Type: audio/webm\r\n\r\nhi\r\n--" +
                boundary + "--\r\n");
}

TEST_F(MultipartUploads, MemoChecksRunInOrderAndSendNothing) {
  struct Case {
    MemoContentUploadRequest request;
    std::string error;
  };
  const std::string kId = "Die Sprachmemo-ID ist ungültig.";
  // "a..b" passes the id check and is stopped by the check of the API path, hence its different
  // message. An empty recording is valid base64 and fails only on size. The last one has
  // 33,333,340 characters, which decode to 33,333,340 / 4 * 3 = 25,000,005 bytes, just over the
  // limit.
  const Case cases[] = {
      {{std::string(129, 'm'), "a", "audio/webm", "aGk="}, kId},
      {{"a/b", "a", "audio/webm", "aGk="}, kId},
      {{"\xc3\xa4", "a", "audio/webm", "aGk="}, kId},
      {{"..", "a", "audio/webm", "aGk="}, kId},
      {{"a..b", "a", "audio/webm", "aGk="}, "Der API-Pfad ist nicht erlaubt."},
      {{"m", "a", "video/webm", "aGk="}, "Die Aufnahme besitzt kein unterstütztes Audioformat."},
      {{"m", "a", "audio/webm", "aGk"}, "Die Sprachmemo-Aufnahme ist ungültig."},
      {{"m", "a", "audio/webm", ""}, "Die Sprachmemo ist leer oder größer als 25 MB."},
      {{"m", "a", "audio/webm", std::string(33'333'340, 'A')},
       "Die Sprachmemo ist leer oder größer als 25 MB."},
  };
  for (const auto& c : cases) EXPECT_EQ(memo(c.request).error(), c.error) << c.request.memo_id;
  EXPECT_TRUE(fixture.requests().empty());
}

TEST_F(MultipartUploads, ARejectedTokenIsRefreshedOnceThenTheSecondAnswerCounts) {
  // The answer depends on the token sent: "access-1" gets a 401, and the refreshed "access-2" gets
  // a 200 whose body is only blanks. Such a body counts as an empty JSON object, not as a parse
  // error.
  fixture.route("POST", "/api/mobile/messenger/uploads/images", [](const FixtureRequest& r) {
    return r.header("Authorization") == "Bearer access-2" ? FixtureResponse::json(200, "  ")
                                                          : FixtureResponse::json(401, "");
  });
  auto token = stage_file("jpeg-bytes");
  auto result = image(token);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, Json::object());
  EXPECT_EQ(fixture.count("POST", "/api/mobile/messenger/uploads/images"), 2u);
  // The last request is the retry. It must carry the whole file again, although the entry was
  // taken from the store just once.
  const auto sent = fixture.requests().back();
  EXPECT_NE(sent.body.find("filename=\"photo.jpg\"\r\nContent-Type: image/jpeg\r\n\r\njpeg-bytes"),
            std::string::npos);
  EXPECT_EQ(image(token).error(), kUploadExpiredText);
}

TEST_F(MultipartUploads, ASecondRejectionEndsTheSessionInMemory) {
  // Every token is answered with 401 here, so the refresh succeeds but the retry is rejected too.
  // That ends the session and empties the slot instead of starting another refresh.
  fixture.route("POST", "/api/mobile/messenger/uploads/images", FixtureResponse::json(401, ""));
  EXPECT_EQ(image(stage_bytes("png")).error(), "Die Tavelo-Sitzung ist abgelaufen.");
  EXPECT_FALSE(slot());
}

TEST_F(MultipartUploads, ImagesAreCheckedByTypeAndSizeAfterTheTake) {
  const std::string kSize = "Das Bild ist leer oder größer als 25 MB.";
  auto pdf = stage_bytes("%PDF", "application/pdf", "a.pdf");
  EXPECT_EQ(image(pdf).error(), "Für Nachrichten können hier nur Bilder ausgewählt werden.");
  // The refused type has already cost the token, so asking again reports it as expired and not as
  // the wrong type.
  EXPECT_EQ(image(pdf).error(), kUploadExpiredText);
  EXPECT_EQ(image(stage_file("")).error(), kSize);
  // One byte over the 25,000,000 limit. Together with the empty file before it, this covers both
  // ends of the size rule.
  EXPECT_EQ(image(stage_file(std::string(25'000'001, 'x'), "big.jpg")).error(), kSize);
  EXPECT_TRUE(fixture.requests().empty());
}

}  // namespace
}  // namespace tavelo::uploads
