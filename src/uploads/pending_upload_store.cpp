/*
 * Keeps staged uploads in a table behind an async mutex, keyed by token, until they are taken,
 * discarded or expired. Staging sweeps the table, checks both limits and inserts under one lock,
 * then starts a timer task that removes the entry once it has expired; taking moves the entry out,
 * so a token works once. Duplicating copies a live entry and stages it again under a fresh token.
 * An expired entry can linger until a sweep or its timer runs, so taking tests the expiry itself.
 */
#include "uploads/pending_upload_store.h"

#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <limits>

#include "async/runtime.h"
#include "auth/keyring.h"

namespace tavelo::uploads {

namespace {

namespace net = boost::asio;

void sweep_expired(PendingUploads& table, Clock::time_point now) {
  std::erase_if(table, [now](const auto& item) { return is_expired(item.second, now); });
}

// `extra` is the size about to be added. The sum sticks at the largest value instead of wrapping,
// so a huge total cannot look small to the limit check. Bytes shared by duplicates count once per
// entry: 30,000,000 bytes staged and then duplicated come to 60,000,000, above the limit of
// 50,000,000.
std::uint64_t clipboard_bytes(const PendingUploads& table, std::uint64_t extra) {
  std::uint64_t total = extra;
  for (const auto& [token, upload] : table) {
    if (const auto* clip = std::get_if<ClipboardSource>(&upload.source)) {
      const std::uint64_t size = clip->bytes ? clip->bytes->size() : 0;
      total = size > std::numeric_limits<std::uint64_t>::max() - total
                  ? std::numeric_limits<std::uint64_t>::max()
                  : total + size;
    }
  }
  return total;
}

bool token_length_ok(std::string_view token) { return token.size() >= 32 && token.size() <= 128; }

}  // namespace

std::string new_upload_token() { return auth::random_url_safe(32); }

async::Task<Result<void>> insert_pending_upload(const PendingUploadState& state, std::string token,
                                                PendingUpload upload) {
  const auto now = Clock::now();
  const auto expires_at = upload.expires_at;
  {
    auto table = co_await state.uploads->lock();
    sweep_expired(*table, now);
    // Tested without looking the token up, so at 64 live entries even replacing an existing token
    // is refused.
    if (table->size() >= kMaxPendingUploads) co_return fail(kTooManyUploadsText);
    if (const auto* clip = std::get_if<ClipboardSource>(&upload.source)) {
      const std::uint64_t size = clip->bytes ? clip->bytes->size() : 0;
      if (clipboard_bytes(*table, size) > kMaxPendingClipboardBytes) {
        co_return fail(kTooManyClipboardBytesText);
      }
    }
    // The token is copied here because the eviction task still needs it.
    table->insert_or_assign(token, std::move(upload));
  }
  auto eviction = schedule_pending_upload_eviction(state.uploads, std::move(token), expires_at);
  // Without a runtime the timer runs on the caller's own executor.
  if (state.runtime) {
    state.runtime->spawn(std::move(eviction));
  } else {
    net::co_spawn(co_await net::this_coro::executor, std::move(eviction), net::detached);
  }
  co_return Result<void>{};
}

async::Task<Result<PendingUpload>> take_pending_upload(const PendingUploadState& state,
                                                       std::string token) {
  co_return co_await take_pending_upload(state, std::move(token), Clock::now());
}

async::Task<Result<PendingUpload>> take_pending_upload(const PendingUploadState& state,
                                                       std::string token, Clock::time_point now) {
  std::optional<PendingUpload> taken;
  {
    auto table = co_await state.uploads->lock();
    // Find and erase share one lock, so of two concurrent takes only one gets the entry.
    if (auto it = table->find(token); it != table->end()) {
      taken = std::move(it->second);
      table->erase(it);
    }
  }
  if (!taken || is_expired(*taken, now)) co_return fail(kUploadExpiredText);
  co_return std::move(*taken);
}

// Holds its own share of the table, so the mutex outlives the wait even if the state is dropped.
async::Task<void> schedule_pending_upload_eviction(
    std::shared_ptr<async::Mutex<PendingUploads>> table, std::string token,
    Clock::time_point expires_at) {
  net::steady_timer timer(co_await net::this_coro::executor, expires_at);
  co_await timer.async_wait(net::use_awaitable);
  auto locked = co_await table->lock();
  // The timer may wake a hair early on some clocks; only a truly expired entry goes.
  if (auto it = locked->find(token); it != locked->end() && is_expired(it->second, Clock::now())) {
    locked->erase(it);
  }
}

async::Task<Result<bool>> discard_upload_token(const PendingUploadState& state, std::string token) {
  if (!token_length_ok(token)) co_return fail(kUploadTokenInvalidText);
  auto table = co_await state.uploads->lock();
  co_return table->erase(token) > 0;
}

async::Task<Result<std::string>> duplicate_upload_token(const PendingUploadState& state,
                                                        std::string token) {
  if (!token_length_ok(token)) co_return fail(kUploadTokenInvalidText);
  const auto now = Clock::now();
  std::optional<PendingUpload> copy;
  {
    auto table = co_await state.uploads->lock();
    sweep_expired(*table, now);
    if (auto it = table->find(token); it != table->end()) copy = it->second;
  }
  if (!copy) co_return fail(kUploadExpiredText);
  std::string fresh = new_upload_token();
  // The copy keeps the old `expires_at`, so duplicating does not extend the lifetime. The lock
  // above is released by now because the insert takes it again.
  auto inserted = co_await insert_pending_upload(state, fresh, std::move(*copy));
  if (!inserted) co_return inserted.failure();
  co_return fresh;
}

}  // namespace tavelo::uploads
