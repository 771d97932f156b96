/*
 * Records call samples to a file, but only when an environment variable names a suitable directory
 * holding a current binding. start checks the directory, reads and validates the binding, creates
 * the recording and writes its header; failure at one of these steps yields an inactive object
 * instead of an error. After that, record appends numbered samples until the binding expires or
 * the sample limit is reached. The run's expiry, count and file are reached through run_.with.
 */
#include "call_diagnostics/call_diagnostics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "call_diagnostics/binding.h"
#include "call_diagnostics/recording_format.h"
#include "desktop_lifecycle/temp_directory.h"
#include "desktop_lifecycle/utf8.h"

namespace tavelo::call_diagnostics {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxBindingBytes = 4096;
constexpr std::uint32_t kMaxPeersOrTracks = 128;
constexpr std::uint32_t kMaxStatsErrors = 1000;
constexpr std::uint32_t kMaxVideoSide = 16384;
constexpr const char* kRefused = "Invalid or expired diagnostics sample";

// Refuses any permission for group or others: 0600 passes, 0640 leaves 040 and fails.
bool private_mode(mode_t mode) { return (mode & 077) == 0; }

// The checked diagnostics directory D: an existing directory, not reached through a final
// symbolic link, whose canonical form is a direct child of the canonical temporary directory
// and carries the prefix.
std::optional<fs::path> diagnostics_directory(const char* configured) {
  struct stat info {};
  // lstat looks at the configured name itself; canonical below would already have resolved a link
  // and hidden it.
  if (::lstat(configured, &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  std::error_code error;
  const auto directory = fs::canonical(configured, error);
  if (error) return std::nullopt;
  const auto canonical_temp = desktop_lifecycle::canonical_temp_directory();
  // Both sides are canonical, so links or ".." in the configured parent path don't affect the
  // comparison.
  if (!canonical_temp || directory.parent_path() != *canonical_temp) return std::nullopt;
  const std::string name = directory.filename().native();
  if (!desktop_lifecycle::is_valid_utf8(name) || !name.starts_with(diagnostics_directory_prefix)) {
    return std::nullopt;
  }
  return directory;
}

// binding.json: a private regular file of at most 4096 bytes in a private directory. Opened
// without following a link and checked on the open descriptor, so what is read is what was
// checked.
std::optional<std::string> read_binding_file(const fs::path& directory) {
  // O_NONBLOCK keeps the open from waiting if the name is a FIFO; the regular-file test then
  // refuses it.
  const int fd =
      ::open((directory / binding_file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat file {};
  struct stat folder {};
  if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) &&
      static_cast<std::uintmax_t>(file.st_size) <= kMaxBindingBytes && private_mode(file.st_mode) &&
      ::stat(directory.c_str(), &folder) == 0 && private_mode(folder.st_mode)) {
    std::string content;
    // One byte larger than the limit, so a file that has grown shows up as too long instead of
    // being cut to fit.
    char buffer[kMaxBindingBytes + 1];
    // Text is set only at end of file. A read error or an oversized file leaves it empty, and each
    // way out of the loop still reaches the close.
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        content.clear();
        break;
      }
      if (got == 0) {
        text = std::move(content);
        break;
      }
      content.append(buffer, static_cast<std::size_t>(got));
      if (content.size() > kMaxBindingBytes) break;  // grew since the check
    }
  }
  ::close(fd);
  return text;
}

bool is_offer_hash(std::string_view hash) {
  // An empty hash is accepted and means that the sample carries none.
  if (hash.empty()) return true;
  if (hash.size() != 64) return false;
  for (const char c : hash) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool within_bounds(const Sample& sample) {
  return sample.live_tracks <= kMaxPeersOrTracks && sample.open_peers <= kMaxPeersOrTracks &&
         sample.stats_errors <= kMaxStatsErrors && sample.remote_width <= kMaxVideoSide &&
         sample.remote_height <= kMaxVideoSide && is_offer_hash(sample.offer_hash);
}

}  // namespace

CallDiagnostics CallDiagnostics::from_environment() {
  return start(std::getenv(diagnostics_directory_variable), now_ms);
}

CallDiagnostics CallDiagnostics::start(const char* configured, Clock clock) {
  // Copies the clock into the inactive object, leaving the original usable for the later steps.
  const auto inactive = [&] { return CallDiagnostics(std::nullopt, clock); };
  if (configured == nullptr) return inactive();
  const auto directory = diagnostics_directory(configured);
  if (!directory) return inactive();
  const auto text = read_binding_file(*directory);
  if (!text) return inactive();
  const auto binding = read_binding(*text);
  if (!binding || !valid_binding(*binding, clock())) return inactive();
  auto file = RecordingFile::create(*directory / recording_file);
  if (!file) return inactive();
  // The header goes in before the object becomes active, so it precedes every sample line.
  if (!file->write(header_line(*binding, clock()))) return inactive();
  return CallDiagnostics(Run{binding->expires_at_ms, 0, std::move(file).value()}, std::move(clock));
}

// False without a run, from the expiry moment on, or when run_.with gives no answer. The sample
// limit isn't considered, so record may still refuse.
bool CallDiagnostics::enabled() {
  const auto answer = run_.with(
      [&](std::optional<Run>& run) { return run.has_value() && clock_() < run->expires_at_ms; });
  return answer.value_or(false);
}

Result<void> CallDiagnostics::record(const Sample& sample) {
  auto answer = run_.with([&](std::optional<Run>& run) -> Result<void> {
    if (!run) return fail("Diagnostics disabled");
    // Sequences start at 1 and allow no gap or repeat: after sample 4 only 5 is accepted. Reaching
    // the expiry time exactly already counts as expired.
    if (clock_() >= run->expires_at_ms || run->sample_count >= max_samples ||
        sample.sequence != run->sample_count + 1 || !within_bounds(sample)) {
      return fail(kRefused);
    }
    if (!run->file.write(sample_line(sample, clock_()))) return fail("Cannot record diagnostics");
    // The count advances only after a successful write, so a failed sample's number remains the
    // next one accepted.
    run->sample_count = sample.sequence;
    return {};
  });
  // An empty answer means that the function above gave no result; its own refusals arrive inside
  // the answer and are passed on.
  if (!answer) return fail("Diagnostics unavailable");
  return std::move(*answer);
}

}  // namespace tavelo::call_diagnostics
