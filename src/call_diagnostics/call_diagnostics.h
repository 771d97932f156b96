#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "call_diagnostics/now_ms.h"
#include "call_diagnostics/poisonable_lock.h"
#include "call_diagnostics/recording_file.h"
#include "call_diagnostics/sample.h"
#include "common/result.h"

namespace tavelo::call_diagnostics {

inline constexpr const char* diagnostics_directory_variable =
    "TAVELO_DESKTOP_CALL_DIAGNOSTICS_DIRECTORY";
// The diagnostics directory's name starts with this; the prefix alone is a valid name.
inline constexpr std::string_view diagnostics_directory_prefix = "TaveloDesktopCall-";
inline constexpr std::string_view binding_file = "binding.json";
inline constexpr std::string_view recording_file = "native-media.jsonl";
inline constexpr std::uint32_t max_samples = 450;

// The active recording.
struct Run {
  std::uint64_t expires_at_ms = 0;
  std::uint32_t sample_count = 0;
  RecordingFile file;
};

// The opt-in call-diagnostics recorder: decided once at start-up, inactive unless a private
// diagnostics directory with a valid binding is configured. Commands run on the main thread;
// the lock guards the state all the same.
class CallDiagnostics {
 public:
  // Reads TAVELO_DESKTOP_CALL_DIAGNOSTICS_DIRECTORY and starts a recording there when every
  // check passes; any failure leaves the recorder inactive, silently.
  [[nodiscard]] static CallDiagnostics from_environment();

  // The same with the variable's value and the clock given.
  [[nodiscard]] static CallDiagnostics start(const char* directory, Clock clock);

  // desktop_call_diagnostics_enabled: a recording is active and not expired.
  [[nodiscard]] bool enabled();

  // desktop_call_diagnostics_sample: checks the sample against the run and appends its line.
  [[nodiscard]] Result<void> record(const Sample& sample);

 private:
  CallDiagnostics(std::optional<Run> run, Clock clock)
      : run_(std::move(run)), clock_(std::move(clock)) {}

  PoisonableLock<std::optional<Run>> run_;
  Clock clock_;
};

}  // namespace tavelo::call_diagnostics
