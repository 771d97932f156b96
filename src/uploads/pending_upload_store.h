#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "async/net.h"
#include "common/result.h"
#include "uploads/pending_upload_state.h"

namespace tavelo::uploads {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kPendingUploadLifetime{600};
inline constexpr std::size_t kMaxPendingUploads = 64;
inline constexpr std::uint64_t kMaxPendingClipboardBytes = 50'000'000;
inline constexpr const char* kUploadExpiredText =
    "Die Dateiauswahl ist abgelaufen. Bitte Datei erneut auswählen.";
inline constexpr const char* kUploadTokenInvalidText = "Die Dateiauswahl ist ungültig.";
inline constexpr const char* kTooManyUploadsText =
    "Zu viele Dateien warten auf einen Upload. Bitte versuche es erneut.";
inline constexpr const char* kTooManyClipboardBytesText =
    "Zu viele eingefügte Mediendaten warten auf einen Upload. Bitte versuche es erneut.";

// Dead from `expires_at` on: every sweep, eviction and take uses this one rule.
[[nodiscard]] inline bool is_expired(const PendingUpload& upload, Clock::time_point now) {
  return upload.expires_at <= now;
}

// A fresh 43-character token.
[[nodiscard]] std::string new_upload_token();

// Sweeps expired entries, applies the entry and byte limits, stages the entry and starts its
// eviction timer.
[[nodiscard]] async::Task<Result<void>> insert_pending_upload(const PendingUploadState& state,
                                                              std::string token,
                                                              PendingUpload upload);

// Removes the token's entry; an expired entry is removed too, then refused.
[[nodiscard]] async::Task<Result<PendingUpload>> take_pending_upload(
    const PendingUploadState& state, std::string token);
[[nodiscard]] async::Task<Result<PendingUpload>> take_pending_upload(
    const PendingUploadState& state, std::string token, Clock::time_point now);

// Sleeps until `expires_at`, then drops the entry if it is still there and has expired.
[[nodiscard]] async::Task<void> schedule_pending_upload_eviction(
    std::shared_ptr<async::Mutex<PendingUploads>> table, std::string token,
    Clock::time_point expires_at);

// The two token commands; tokens outside 32 to 128 bytes are refused.
[[nodiscard]] async::Task<Result<bool>> discard_upload_token(const PendingUploadState& state,
                                                             std::string token);
[[nodiscard]] async::Task<Result<std::string>> duplicate_upload_token(
    const PendingUploadState& state, std::string token);

}  // namespace tavelo::uploads
