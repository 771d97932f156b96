/*
 * Replaces the application handle in tests by recording calls and giving answers set beforehand. A
 * test fills the public fields first, passes the object to the code under test and then reads the
 * records. One mutex covers the recorded lists, and the counters are atomic instead. The fields
 * themselves are not locked, so while other threads may still call in, use the snapshot methods
 * where they exist.
 */
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "lib/app_handle.h"
#include "lib/app_states.h"

namespace tavelo::testing {

// Stands in for the shell: records window requests and events.
class FakeApp final : public AppHandle {
 public:
  void show_main_window() override { ++show_count; }
  Result<void> try_show_main_window() override {
    // Counted before the error is looked at, so failed attempts count too.
    ++show_count;
    if (show_error) return fail(*show_error);
    return {};
  }
  void emit_event(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events.emplace_back(std::string(event), payload);
  }
  // The address is recorded even when opening fails. A set open_error wins over the opener. The
  // opener runs with the mutex held, so it must not call back into a method that locks it.
  Result<void> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened_urls.emplace_back(url);
    if (open_error) return fail(*open_error);
    if (opener) return opener(url);
    return {};
  }
  async::Task<Result<void>> async_open_url(std::string url) override {
    // Thrown before open_url is reached, so this address is not recorded.
    if (open_throws) throw std::runtime_error("the opener went away");
    co_return open_url(url);
  }
  void eval_in_main(std::string script) override {
    std::lock_guard lock(mutex_);
    scripts.push_back(std::move(script));
  }
  std::filesystem::path app_data_dir() override { return data_dir; }
  void restart() override { ++restart_count; }
  AppStates& states() override { return states_; }
  void pick_files(FileDialogRequest request, FileDialogDone done) override {
    FileDialogAnswer answer;
    {
      std::lock_guard lock(mutex_);
      dialogs.push_back(std::move(request));
      answer = dialog_answer;
    }
    // Answers before pick_files returns, but outside the lock, so the callback may use this object
    // again, for instance to ask for another dialog.
    done(std::move(answer));
  }

  std::vector<std::string> opened_urls_snapshot() {
    std::lock_guard lock(mutex_);
    return opened_urls;
  }

  std::vector<std::string> scripts_snapshot() {
    std::lock_guard lock(mutex_);
    return scripts;
  }

  std::atomic<int> show_count{0};
  std::atomic<int> restart_count{0};
  std::vector<std::pair<std::string, Json>> events;
  std::vector<std::string> opened_urls;
  std::vector<std::string> scripts;
  std::optional<std::string> open_error;
  std::function<Result<void>(std::string_view)> opener;  // a real opener, when set
  bool open_throws = false;  // async_open_url throws instead of answering
  std::optional<std::string> show_error;
  std::vector<FileDialogRequest> dialogs;  // every dialog asked for
  FileDialogAnswer dialog_answer;          // what each dialog answers; cancelled by default
  std::filesystem::path data_dir = std::filesystem::temp_directory_path();

 private:
  std::mutex mutex_;
  AppStates states_;
};

}  // namespace tavelo::testing
