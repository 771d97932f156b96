#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "async/net.h"
#include "common/result.h"
#include "json/json.h"
#include "lib/file_dialog.h"

namespace tavelo {

struct AppStates;

// What commands may ask of the shell. Every method may be called from any thread; window work
// is delivered to the main thread in the order of the calls.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Unminimizes, shows and focuses window "main"; failures are ignored.
  virtual void show_main_window() = 0;

  // The same, reporting the first request that fails. Main thread only.
  [[nodiscard]] virtual Result<void> try_show_main_window() = 0;

  // Sends an event with a JSON payload to the page of window "main".
  virtual void emit_event(std::string_view event, const Json& payload) = 0;

  // Opens a URL with the desktop's default handler (the opener facility); the caller has
  // already checked the URL. Any thread; waits for the opener's answer on that thread.
  virtual Result<void> open_url(std::string_view url) = 0;

  // The same from a task, which waits for the opener's answer without holding its runtime
  // worker.
  [[nodiscard]] virtual async::Task<Result<void>> async_open_url(std::string url) = 0;

  // Runs a script in the page of window "main". Any thread; delivered in order.
  virtual void eval_in_main(std::string script) = 0;

  // The per-user application data directory, named after the application identifier.
  virtual std::filesystem::path app_data_dir() = 0;

  // Exits as on quit; the shell then starts the executable again with the current arguments,
  // once this instance has released its single-instance socket. Any thread.
  virtual void restart() = 0;

  // Shows the native open dialog and calls `done` exactly once, from any thread, with the
  // answer. Any thread; never waits for the user. A handle without dialogs answers "cancelled".
  virtual void pick_files(FileDialogRequest request, FileDialogDone done) {
    (void)request;
    done(std::nullopt);
  }

  virtual AppStates& states() = 0;
};

}  // namespace tavelo
