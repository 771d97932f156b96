/*
 * Checks which clicks the queue hands back, in what order and with which activation.
 */
#include "push/click_queue.h"

#include <gtest/gtest.h>

namespace tavelo::push {
namespace {

TEST(ClickQueue, KeepsClickOrderAndDropsTheOldestBeyondItsCapacity) {
  ClickQueue queue;
  queue.push_click(Json::parse(R"({"n":0})"));
  queue.push_click(Json::parse(R"([1,2])"));  // not an object: nothing to hand back
  queue.push_click(Json::parse(R"({"n":1,"activation":"other"})"));
  auto taken = queue.take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0], Json::parse(R"({"activation":"clicked","n":0})"));
  // The click's own "other" is overwritten.
  EXPECT_EQ(taken[1]["activation"], "clicked");
  EXPECT_TRUE(queue.take().empty());

  // Five more than fit, so 0 to 4 drop out and 5 becomes the front.
  for (int i = 0; i < static_cast<int>(ClickQueue::kCapacity) + 5; ++i) {
    queue.push_click(Json{{"n", i}});
  }
  taken = queue.take();
  ASSERT_EQ(taken.size(), ClickQueue::kCapacity);
  EXPECT_EQ(taken.front()["n"], 5);
  EXPECT_EQ(taken.back()["n"], static_cast<int>(ClickQueue::kCapacity) + 4);
}

}  // namespace
}  // namespace tavelo::push
