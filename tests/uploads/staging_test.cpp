/*
 * Follows a pasted medium or a picked file from raw input to an entry in the store. The first
 * tests cover the pure helpers for content types, base64 and file names; the later ones run whole
 * pastes and picks against the store. A paste keeps its decoded bytes in memory, whereas a pick
 * keeps only the path, and both answer with metadata that includes the new token. After a refusal
 * the tests count the entries to show that nothing was left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/fake_app.h"
#include "support/temp_dir.h"
#include "uploads/clipboard_staging.h"
#include "uploads/file_pickers.h"
#include "uploads/strict_base64.h"
#include "uploads/upload_file_name.h"
#include "uploads_fixture.h"

namespace tavelo::uploads {
namespace {

using testing::StoreTest;

constexpr const char* kEmptySha256 =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(ContentTypeForPath, FollowsTheLastExtensionCaseInsensitively) {
  // Only the last extension counts, so ".tar.gz" is judged as ".gz". A leading dot alone does not
  // begin an extension, which leaves "/d/.png" without one, and bytes that are not valid UTF-8 get
  // the general type as well.
  const std::pair<const char*, const char*> cases[] = {
      {"/d/REPORT.PDF", "application/pdf"},
      {"/d/archive.tar.gz", "application/octet-stream"},
      {"/d/noext", "application/octet-stream"},
      {"/d/.png", "application/octet-stream"},
      {"/d/clip.m4v", "video/mp4"},
      {"/d/a.JpEg", "image/jpeg"},
      {"/d/x.\xff", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for_path(path), type) << path;
}

TEST(StrictBase64, AcceptsOnlyCanonicalPaddedStandardText) {
  EXPECT_EQ(decode_base64_strict("aGk="), "hi");
  EXPECT_EQ(decode_base64_strict("+/+/"), "\xfb\xff\xbf");
  EXPECT_EQ(decode_base64_strict(""), "");
  // "aGl=" differs from "aGk=" only in bits that the padding makes unused, so a lenient decoder
  // would read both as "hi". The others have missing or surplus padding, blanks or line breaks,
  // the URL alphabet, or text after the padding.
  for (const char* bad :
       {"aGk", "aG k=", "aGk=\n", "aG\nk=", "-_-_", "aGl=", "aGk==", "a===", "aGk=aGk="}) {
    EXPECT_FALSE(decode_base64_strict(bad)) << bad;
  }
}

TEST(StagedMediaFileName, KeepsTheSanitisedStemAndTakesTheTypesExtension) {
  // Disallowed characters are removed before the extension is split off. "../../etc/passwd"
  // becomes "....etcpasswd", whose stem before the last dot is "...", giving "....png". In
  // ".hidden" the leading dot belongs to the stem. When no usable stem is left, the default name
  // is used.
  const std::pair<const char*, const char*> cases[] = {
      {"Bildschirmfoto 2024-01-01 um 10.00.00.png", "Bildschirmfoto2024-01-01um10.00.00.png"},
      {"photo.jpg", "photo.png"},
      {"", "tavelo-medium.png"},
      {"\xc3\xa4\xc3\xb6", "tavelo-medium.png"},
      {".", "tavelo-medium.png"},
      {"..", "tavelo-medium.png"},
      {".hidden", ".hidden.png"},
      {"x.", "x.png"},
      {"../../etc/passwd", "....png"},
  };
  for (const auto& [proposed, staged] : cases) {
    EXPECT_EQ(staged_media_file_name(proposed, "png"), staged) << proposed;
  }
  // The stem alone is cut to 160 characters, so the extension survives and the name may be longer
  // than that.
  EXPECT_EQ(staged_media_file_name(std::string(300, 'a'), "mp4"), std::string(160, 'a') + ".mp4");
  EXPECT_EQ(sanitize_upload_file_name("\xe2\x80\x94", "tavelo-memo.webm"), "tavelo-memo.webm");
}

class ClipboardStaging : public StoreTest {
 protected:
  Result<FileMetadata> paste(std::string name, std::string type, std::string data) {
    return run(stage_clipboard_file(state, {std::move(name), std::move(type), std::move(data)}));
  }
  // Builds valid base64 for a given decoded size. For 25,000,001 bytes there are 8,333,333 full
  // groups and 2 bytes over, which makes 33,333,332 + 4 = 33,333,336 characters.
  static std::string base64_of(std::size_t bytes) {
    // 3 zero bytes encode as "AAAA".
    std::string text(bytes / 3 * 4, 'A');
    if (bytes % 3 == 1) text += "AA==";
    if (bytes % 3 == 2) text += "AAA=";
    return text;
  }
};

TEST_F(ClipboardStaging, StagesTheDecodedBytesUnderTheNormalisedType) {
  // Blanks and line breaks around the type and the data are trimmed. The type decides the
  // extension, so "shot.jpg" is staged as "shot.png".
  auto staged = paste("shot.jpg", " Image/PNG\t", "\r\n aGk= \n");
  ASSERT_TRUE(staged.ok()) << staged.error();
  EXPECT_EQ(staged->file_name, "shot.png");
  EXPECT_EQ(staged->content_type, "image/png");
  EXPECT_EQ(staged->size_bytes, 2u);
  EXPECT_EQ(staged->sha256, sha256_hex("hi"));
  EXPECT_EQ(staged->upload_token.size(), 43u);
  const auto entry = peek(staged->upload_token);
  ASSERT_TRUE(entry);
  EXPECT_EQ(*std::get<ClipboardSource>(entry->source).bytes, "hi");
  EXPECT_EQ(entry->content_type, "image/png");
  EXPECT_EQ(to_json(*staged).dump(),
            R"({"uploadToken":")" + staged->upload_token +
                R"(","fileName":"shot.png","contentType":"image/png","sizeBytes":2,"sha256":")" +
                sha256_hex("hi") + R"("})");
}

TEST_F(ClipboardStaging, RefusesInTheOrderLengthTypeEncodingSize) {
  const std::string kTooLong = "Das eingefügte Medium ist größer als 25 MB.";
  const std::string kType = "Dieses Bild- oder Videoformat wird nicht unterstützt.";
  const std::string kInvalid = "Das eingefügte Medium ist ungültig.";
  const std::string kSize = "Das eingefügte Medium ist leer oder größer als 25 MB.";
  struct Case {
    std::string type, data, error;
  };
  // The first case breaks two rules, length and type, and must report the length, which is checked
  // before any other work on the text. Blanks alone trim to an empty text, which is valid base64
  // and so fails on size. The last text has 33,333,336 characters, short enough to pass the length
  // check and be refused for its decoded size.
  const Case cases[] = {
      {"image/jpg", std::string(34'000'001, ' '), kTooLong},
      {"image/jpg", "aGk=", kType},
      {"image/heic", "aGk=", kType},
      {"image/png; name=x", "aGk=", kType},
      {"image/png", "aG\nk=", kInvalid},
      {"image/png", "aGk", kInvalid},
      {"image/png", "   ", kSize},
      {"video/webm", base64_of(25'000'001), kSize},
  };
  for (const auto& c : cases) EXPECT_EQ(paste("a", c.type, c.data).error(), c.error) << c.type;
  EXPECT_EQ(staged(), 0u);
}

TEST_F(ClipboardStaging, TwoFullPastesFillTheMemoryBudget) {
  // Two pastes of 25,000,000 bytes are each allowed and together use up the clipboard budget, so a
  // third of just 2 bytes is refused.
  const std::string full = base64_of(25'000'000);
  ASSERT_TRUE(paste("a", "video/mp4", full).ok());
  ASSERT_TRUE(paste("b", "video/mp4", full).ok());
  EXPECT_EQ(paste("c", "image/gif", "aGk=").error(), kTooManyClipboardBytesText);
}

class FilePickers : public StoreTest {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& content) {
    auto path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // Sets the paths the next dialog returns. A test that never calls it gets the answer of a
  // cancelled dialog.
  void answer(std::vector<std::filesystem::path> paths) { app.dialog_answer = std::move(paths); }

  tavelo::testing::TempDir dir{"tavelo-uploads-"};
  tavelo::testing::FakeApp app;
};

TEST_F(FilePickers, ASinglePickStagesTheFileWithItsMetadataAndAsksForOneFilter) {
  const auto path = write("Scan.PDF", "");
  answer({path});
  auto picked = run(pick_pending_file(app, runtime, state, document_picker()));
  ASSERT_TRUE(picked.ok()) << picked.error();
  ASSERT_TRUE(*picked);
  EXPECT_EQ((*picked)->file_name, "Scan.PDF");
  EXPECT_EQ((*picked)->content_type, "application/pdf");
  // An empty file can be picked and staged; its digest is that of zero bytes.
  EXPECT_EQ((*picked)->size_bytes, 0u);
  EXPECT_EQ((*picked)->sha256, kEmptySha256);
  const auto entry = peek((*picked)->upload_token);
  ASSERT_TRUE(entry);
  EXPECT_EQ(std::get<FileSource>(entry->source).path, path);

  ASSERT_EQ(app.dialogs.size(), 1u);
  EXPECT_EQ(app.dialogs[0].filter_name, "Dokumente, Bilder und Videos");
  EXPECT_EQ(app.dialogs[0].extensions.size(), 18u);
  EXPECT_FALSE(app.dialogs[0].multiple);
}

TEST_F(FilePickers, ASymlinkIsStagedByItsOwnPathWithTheTargetsContent) {
  const auto target = write("real.png", "png-bytes");
  const auto link = dir.path() / "link.png";
  std::filesystem::create_symlink(target, link);
  answer({link});
  auto picked = run(pick_pending_file(app, runtime, state, messenger_image_picker()));
  ASSERT_TRUE(picked.ok() && *picked);
  EXPECT_EQ((*picked)->size_bytes, 9u);
  EXPECT_EQ((*picked)->sha256, sha256_hex("png-bytes"));
  // Size and digest come from the target, yet the entry keeps the link's own path and not the
  // resolved one.
  EXPECT_EQ(std::get<FileSource>(peek((*picked)->upload_token)->source).path, link);
}

TEST_F(FilePickers, CancellingAnswersNullOrEmptyAndStagesNothing) {
  auto one = run(pick_pending_file(app, runtime, state, media_picker()));
  ASSERT_TRUE(one.ok());
  // A cancelled single pick is a success without a value and a cancelled multiple pick a success
  // with an empty list, so callers can tell cancelling from failing.
  EXPECT_FALSE(*one);
  auto many = run(pick_pending_files(app, runtime, state, media_picker(), kMaxPickedFiles));
  ASSERT_TRUE(many.ok());
  EXPECT_TRUE(many->empty());
  EXPECT_TRUE(app.dialogs.back().multiple);
  EXPECT_EQ(staged(), 0u);
}

TEST_F(FilePickers, AMultiplePickKeepsTheFirstTwelveInOrderWithOneExpiry) {
  std::vector<std::filesystem::path> paths;
  // One file more than the limit: "f12.txt" is dropped without an error and the first twelve keep
  // the dialog's order.
  for (int i = 0; i < 13; ++i) paths.push_back(write("f" + std::to_string(i) + ".txt", "x"));
  answer(paths);
  auto picked = run(pick_pending_files(app, runtime, state, document_picker(), kMaxPickedFiles));
  ASSERT_TRUE(picked.ok()) << picked.error();
  ASSERT_EQ(picked->size(), 12u);
  for (std::size_t i = 0; i < 12; ++i)
    EXPECT_EQ((*picked)[i].file_name, "f" + std::to_string(i) + ".txt");
  EXPECT_EQ(peek(picked->front().upload_token)->expires_at,
            peek(picked->back().upload_token)->expires_at);
  EXPECT_EQ(staged(), 12u);
}

TEST_F(FilePickers, RefusesWhatIsNotAReadableRegularFileAndStagesNothing) {
  // Every case begins with this good file, so the final count of 0 shows that a later bad path
  // keeps the earlier ones from being staged too.
  const auto good = write("a.txt", "a");
  const auto locked = write("locked.txt", "b");
  ::chmod(locked.c_str(), 0);
  // Opening a FIFO for reading normally blocks until a writer appears. The pick has to refuse it
  // without such a wait, or this test would hang.
  const auto fifo = dir.path() / "pipe.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;  // root opens anything
  struct Case {
    std::vector<std::filesystem::path> paths;
    std::string error_prefix;
  };
  std::vector<Case> cases = {
      {{good, dir.path()}, "Der ausgewählte Pfad ist keine Datei."},
      {{good, fifo}, "Der ausgewählte Pfad ist keine Datei."},
      {{good, dir.path() / "missing.txt"}, "Datei konnte nicht gelesen werden: "},
      {{good, "relative.txt"}, "Ein ausgewählter Dateipfad ist nicht verfügbar."},
  };
  if (!root) cases.push_back({{good, good, locked}, "Datei konnte nicht geöffnet werden: "});
  for (const auto& c : cases) {
    answer(c.paths);
    auto picked = run(pick_pending_files(app, runtime, state, document_picker(), kMaxPickedFiles));
    ASSERT_FALSE(picked.ok());
    // Messages that end in a colon and a blank go on with details that vary, so only the start is
    // compared.
    EXPECT_TRUE(picked.error().starts_with(c.error_prefix)) << picked.error();
  }
  EXPECT_EQ(staged(), 0u);
}

TEST_F(FilePickers, AMultiplePickRefusedByTheStoreLeavesNoneOfItsFilesStaged) {
  // 60 + 12 would exceed the 64 slots. Four of the files would still fit, but the pick is all or
  // nothing, so the count stays at 60.
  for (int i = 0; i < 60; ++i) stage(file());
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < 12; ++i) paths.push_back(write("f" + std::to_string(i) + ".png", "x"));
  answer(paths);
  auto picked = run(pick_pending_files(app, runtime, state, media_picker(), kMaxPickedFiles));
  EXPECT_EQ(picked.error(), kTooManyUploadsText);
  EXPECT_EQ(staged(), 60u);
}

}  // namespace
}  // namespace tavelo::uploads
