// Cost of reading a command's arguments, and of one task command's round trip through the
// runtime back to its reply, against a bare task round trip on the same runtime.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <condition_variable>
#include <mutex>

#include "lib/command_call.h"
#include "lib/dispatcher.h"
#include "support/fake_app.h"

namespace {

using namespace tavelo;

// Blocks the benchmark thread until a reply arrives, as the page would wait for one.
class ReplyLatch {
 public:
  void arrive() {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_one();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
    done_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

void read_arguments(benchmark::State& state) {
  testing::FakeApp app;
  const Json args{{"workspaceId", "ws-123"}, {"fileId", "file-456"}, {"versionId", nullptr}};
  for (auto _ : state) {
    IpcRequest request;
    request.command = "tavelo_workspace_file_preview";
    request.payload = args;
    request.app = &app;
    request.reply = ReplyChannel([](IpcReply) {});
    CommandCall call(std::move(request), app.states());
    benchmark::DoNotOptimize(call.arg<std::string>("workspaceId"));
    benchmark::DoNotOptimize(call.arg<std::string>("fileId"));
    benchmark::DoNotOptimize(call.arg<std::optional<std::string>>("versionId"));
    call.reply(IpcReply::value(Json(nullptr)));
  }
}
BENCHMARK(read_arguments);

void bare_task_round_trip(benchmark::State& state) {
  async::Runtime runtime;
  ReplyLatch latch;
  auto task = [&latch]() -> async::Task<void> {
    latch.arrive();
    co_return;
  };
  for (auto _ : state) {
    runtime.spawn(task());
    latch.wait();
  }
}
BENCHMARK(bare_task_round_trip)->UseRealTime();

void dispatched_task_round_trip(benchmark::State& state) {
  testing::FakeApp app;
  async::Runtime runtime;
  Dispatcher dispatcher(app.states(), runtime);
  ReplyLatch latch;
  for (auto _ : state) {
    IpcRequest request;
    request.command = "tavelo_windows_store_migration";
    request.app = &app;
    request.reply = ReplyChannel([&latch](IpcReply reply) {
      benchmark::DoNotOptimize(reply.body.data());
      latch.arrive();
    });
    dispatcher.dispatch_command(request);
    latch.wait();
  }
}
BENCHMARK(dispatched_task_round_trip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
