/*
 * Checks the rules of the table that maps upload tokens to staged entries: token length, expiry,
 * single use, and the limits on entries and clipboard bytes. Most tests avoid waiting by moving an
 * entry's expiry into the past or by handing the take its own instant; the timer test alone lets
 * real time pass.
 */
#include <gtest/gtest.h>

#include <thread>

#include "uploads_fixture.h"

namespace tavelo::uploads {
namespace {

using testing::StoreTest;

TEST_F(StoreTest, TokenCommandsCheckTheLengthBoundsBeforeTheTable) {
  // The bounds 32 and 128 are inclusive. A well-formed token without an entry is no error for a
  // discard, which answers false, while a duplicate reports it as expired.
  const std::pair<std::size_t, bool> cases[] = {{31, false}, {32, true}, {128, true}, {129, false}};
  for (const auto& [length, accepted] : cases) {
    const std::string token(length, 'a');
    auto discarded = run(discard_upload_token(state, token));
    auto duplicated = run(duplicate_upload_token(state, token));
    if (accepted) {
      ASSERT_TRUE(discarded.ok()) << length;
      EXPECT_FALSE(*discarded);
      EXPECT_EQ(duplicated.error(), kUploadExpiredText);
    } else {
      EXPECT_EQ(discarded.error(), kUploadTokenInvalidText) << length;
      EXPECT_EQ(duplicated.error(), kUploadTokenInvalidText) << length;
    }
  }
}

TEST_F(StoreTest, DiscardRemovesAnExpiredButUnevictedEntryOnce) {
  auto token = stage(clip(10));
  expire(token);
  // Discarding does not look at the expiry; true means that an entry was there to remove.
  EXPECT_TRUE(*run(discard_upload_token(state, token)));
  EXPECT_FALSE(*run(discard_upload_token(state, token)));
}

TEST_F(StoreTest, ADuplicateSharesExpiryAndBytesAndOutlivesATakeOfTheOriginal) {
  auto original = stage(clip(1000));
  auto copy = run(duplicate_upload_token(state, original));
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_EQ(copy->size(), 43u);
  EXPECT_NE(*copy, original);
  const auto a = peek(original), b = peek(*copy);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->expires_at, b->expires_at);
  // This compares the shared pointers, not the text, so both entries must hold the very same
  // buffer.
  EXPECT_EQ(std::get<ClipboardSource>(a->source).bytes, std::get<ClipboardSource>(b->source).bytes);

  ASSERT_TRUE(run(take_pending_upload(state, original)).ok());
  EXPECT_EQ(run(take_pending_upload(state, original)).error(), kUploadExpiredText);
  // Both die at the same instant.
  EXPECT_EQ(run(take_pending_upload(state, *copy, b->expires_at)).error(), kUploadExpiredText);
}

TEST_F(StoreTest, ATakeAtTheExactExpiryInstantFailsAndRemovesTheEntry) {
  auto token = stage(file());
  const auto expires_at = peek(token)->expires_at;
  EXPECT_EQ(run(take_pending_upload(state, token, expires_at)).error(), kUploadExpiredText);
  EXPECT_FALSE(peek(token));

  auto live = stage(file());
  // An entry is live only while the instant lies before `expires_at`: one nanosecond earlier
  // works, equality already fails.
  const auto live_expiry = peek(live)->expires_at;
  EXPECT_TRUE(
      run(take_pending_upload(state, live, live_expiry - std::chrono::nanoseconds(1))).ok());
}

TEST_F(StoreTest, DuplicatingAnExpiredEntryFailsAndSweepsIt) {
  auto token = stage(file());
  expire(token);
  EXPECT_EQ(run(duplicate_upload_token(state, token)).error(), kUploadExpiredText);
  EXPECT_FALSE(peek(token));
}

TEST_F(StoreTest, SixtyFourLiveEntriesFillTheTableUntilOneExpires) {
  for (int i = 0; i < 63; ++i) stage(file());
  auto dying = stage(clip(1, std::chrono::hours(1)));
  EXPECT_EQ(insert(new_upload_token(), file()).error(), kTooManyUploadsText);
  // A duplicate needs a slot of its own, so a full table refuses it like any insert.
  EXPECT_EQ(run(duplicate_upload_token(state, dying)).error(), kTooManyUploadsText);
  EXPECT_EQ(staged(), 64u);

  // Make one entry dead without removing it: the next insert's sweep frees its slot.
  expire(dying);
  EXPECT_TRUE(insert(new_upload_token(), file()).ok());
  EXPECT_FALSE(peek(dying));
  EXPECT_EQ(staged(), 64u);
}

TEST_F(StoreTest, ClipboardBytesAreBudgetedPerEntryWhileFilesAreNot) {
  auto first = stage(clip(25'000'000));
  // 2 * 25,000,000 uses up 50,000,000 bytes although both entries share one buffer, so even one
  // more byte is refused.
  ASSERT_TRUE(run(duplicate_upload_token(state, first)).ok());  // counted twice: full budget
  EXPECT_EQ(insert(new_upload_token(), clip(1)).error(), kTooManyClipboardBytesText);
  EXPECT_EQ(run(duplicate_upload_token(state, first)).error(), kTooManyClipboardBytesText);
  EXPECT_TRUE(insert(new_upload_token(), file()).ok());
  EXPECT_EQ(staged(), 3u);
}

TEST_F(StoreTest, TheEvictionTimerRemovesAnEntryAtItsExpiry) {
  auto token = stage(file("/tmp/x", std::chrono::milliseconds(50)));
  // `peek` neither sweeps nor takes, so only the timer can make the entry vanish. The loop allows
  // about 2 seconds for a life of 50 ms.
  for (int i = 0; i < 200 && peek(token); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(peek(token));
}

}  // namespace
}  // namespace tavelo::uploads
