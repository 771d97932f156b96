/*
 * Checks the watch channel, which carries a current value from a sender to a receiver: a wait ends
 * when the wanted value arrives or the sender goes away, and an abandoned wait does no harm to
 * later ones.
 */
#include "async/watch.h"

#include <gtest/gtest.h>

#include <chrono>

#include "async/timeout.h"
#include "support/run_task.h"

namespace tavelo::async {
namespace {

using namespace std::chrono_literals;
using testing::run_task;

TEST(Watch, WaiterWakesOnTheSignalledValue) {
  Runtime runtime;
  auto [sender, receiver] = make_watch(false);
  auto waiter = [&receiver]() -> Task<bool> { co_return co_await receiver.wait_for(true); };
  auto sender_task = [&sender]() -> Task<void> {
    // The delay gives the waiter time to suspend, so that it is woken by the send.
    co_await sleep_for(10ms);
    sender.send(true);
  };
  runtime.spawn(sender_task());
  EXPECT_TRUE(run_task(runtime, waiter()));
  EXPECT_TRUE(receiver.borrow());
}

TEST(Watch, DroppedSenderEndsTheWait) {
  Runtime runtime;
  auto channel = make_watch(false);
  auto receiver = channel.second;
  { auto sender = std::move(channel.first); }
  auto changed = [&receiver]() -> Task<bool> { co_return co_await receiver.changed(); };
  // False tells the receiver that no further change can come.
  EXPECT_FALSE(run_task(runtime, changed()));
}

TEST(Watch, CancelledWaitLeavesTheChannelUsable) {
  Runtime runtime;
  auto [sender, receiver] = make_watch(false);
  auto impatient = [&receiver]() -> Task<bool> {
    // The outer optional is empty on timeout, whatever bool changed() would have given.
    co_return (co_await with_timeout(receiver.changed(), 10ms)).has_value();
  };
  EXPECT_FALSE(run_task(runtime, impatient()));
  // Sent while nobody waits; the next changed() still reports it, since the receiver has not seen
  // this value.
  sender.send(true);
  auto changed = [&receiver]() -> Task<bool> { co_return co_await receiver.changed(); };
  EXPECT_TRUE(run_task(runtime, changed()));
}

}  // namespace
}  // namespace tavelo::async
