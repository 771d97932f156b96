/*
 * Gives store tests a synchronous way to work with an asynchronous table. Each helper wraps its
 * work in a task and has `run` drive it to the end on the fixture's runtime; those that look into
 * the table directly take its lock first.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "async/runtime.h"
#include "support/run_task.h"
#include "uploads/pending_upload_store.h"

namespace tavelo::uploads::testing {

// A store on its own runtime, with helpers that stage and count entries.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() { state.runtime = &runtime; }

  template <class T>
  T run(async::Task<T> task) {
    return tavelo::testing::run_task(runtime, std::move(task));
  }

  static PendingUpload clip(std::size_t bytes, Clock::duration life = std::chrono::minutes(10)) {
    return PendingUpload{ClipboardSource{std::make_shared<const std::string>(bytes, 'x')}, "a.png",
                         "image/png", Clock::now() + life};
  }
  // The path need not exist: tests that only exercise the table never read it.
  static PendingUpload file(std::string path = "/tmp/none",
                            Clock::duration life = std::chrono::minutes(10)) {
    return PendingUpload{FileSource{std::move(path)}, "none", "application/octet-stream",
                         Clock::now() + life};
  }

  Result<void> insert(std::string token, PendingUpload upload) {
    return run(insert_pending_upload(state, std::move(token), std::move(upload)));
  }
  std::string stage(PendingUpload upload) {
    auto token = new_upload_token();
    auto done = insert(token, std::move(upload));
    EXPECT_TRUE(done.ok()) << done.error();
    return token;
  }
  std::size_t staged() {
    return run([](PendingUploadState& s) -> async::Task<std::size_t> {
      auto table = co_await s.uploads->lock();
      co_return table->size();
    }(state));
  }
  // Returns a copy of the entry, or nothing if the token is unknown. Expired entries are returned
  // as well and nothing is removed, so tests can tell a dead entry from one that was swept.
  std::optional<PendingUpload> peek(const std::string& token) {
    return run(
        [](PendingUploadState& s, std::string t) -> async::Task<std::optional<PendingUpload>> {
          auto table = co_await s.uploads->lock();
          auto it = table->find(t);
          if (it == table->end()) co_return std::nullopt;
          co_return it->second;
        }(state, token));
  }

  // Makes an entry dead without removing it, as if its timer had not fired yet.
  void expire(const std::string& token) {
    // The token must be in the table. Its timer is left as it was.
    run([](PendingUploadState& s, std::string t) -> async::Task<void> {
      auto table = co_await s.uploads->lock();
      table->at(t).expires_at = Clock::now() - std::chrono::seconds(1);
    }(state, token));
  }

  // Declared before `state`, which points to it, so the runtime is destroyed after the store.
  async::Runtime runtime;
  PendingUploadState state;
};

}  // namespace tavelo::uploads::testing
