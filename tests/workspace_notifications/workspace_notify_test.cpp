/*
 * Drives workspace notifications, the permission query and the test notification against a fake
 * notifier. Each call runs as a task on the fixture's runtime and shares one push state with the
 * fake. Posting only records a notification; a click on the fake then queues an event in that
 * state, and taking the events empties the queue. The tests therefore check the posted list for
 * refusals and take events after a click for the link that the user would follow.
 */
#include <gtest/gtest.h>

#include "notification_permission/notification_permission.h"
#include "push/native_push.h"
#include "support/fake_notifier.h"
#include "support/run_task.h"
#include "workspace_notifications/workspace_notification.h"

namespace tavelo::workspace_notifications {
namespace {

using push::ServiceStatus;
using namespace std::string_literals;

class LocalNotifications : public ::testing::Test {
 protected:
  template <class T>
  T run(async::Task<T> task) {
    // Blocks until the task has finished, so a test can read the fake's records straight after the
    // call.
    return tavelo::testing::run_task(runtime, std::move(task));
  }
  Result<void> notify(WorkspaceNotification n) {
    return run(workspace_notify(state, std::move(n)));
  }
  Result<void> test_notification(std::string title, std::string body) {
    return run(notification_test(state, std::move(title), std::move(body)));
  }
  // Taking removes the events, so a second call returns an empty array unless another click came
  // between.
  Json events() { return *push::take_events(state); }

  async::Runtime runtime;
  push::PushState state;
  // Members are built in declaration order and this initializer uses both state and runtime, so it
  // has to stay below them.
  std::shared_ptr<tavelo::testing::FakeNotifier> notifier =
      tavelo::testing::install_fake_notifier(state, runtime);
};

TEST_F(LocalNotifications, AClickedWorkspaceNotificationIsTakenOnceWithItsDeepLink) {
  const std::string link = "tavelo://workspace/ws_1/channels/ch-2?message=m_3";
  ASSERT_TRUE(notify({"n-1", "", "", link}).ok());
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0].id, "n-1");
  EXPECT_EQ(notifier->posted[0].user_info,
            Json::parse(R"({"deepLink":")" + link + R"(","taveloWorkspaceLocal":true})"));

  // A posted notification is no event yet; the click makes it one.
  EXPECT_EQ(events(), Json::array());
  notifier->click_last();
  EXPECT_EQ(events(), Json::parse(R"([{"activation":"clicked","deepLink":")" + link +
                                  R"(","taveloWorkspaceLocal":true}])"));
  EXPECT_EQ(events(), Json::array());
}

TEST_F(LocalNotifications, RefusedInputIsNeverPostedAndServiceErrorsPassOn) {
  auto bad_link = notify({"n", "t", "b", "tavelo://workspace/ws_1/files"});
  EXPECT_EQ(bad_link.error(), "Invalid workspace notification route.");
  // The s suffix keeps the NUL and the b after it. A plain literal would end at the NUL and reach
  // the check as the valid title "a".
  auto nul_title = notify({"n", "a\0b"s, "b", "tavelo://workspace/w/notifications"});
  EXPECT_EQ(nul_title.error(), "Invalid notification title.");
  auto nul_body = notify({"n", "t", "a\0b"s, "tavelo://workspace/w/notifications"});
  EXPECT_EQ(nul_body.error(), "Invalid notification body.");
  // All three refusals happened before the notifier was called.
  EXPECT_TRUE(notifier->posted.empty());

  notifier->post_error = push::kNotificationTimedOutText;
  auto timed_out = notify({"n", "t", "b", "tavelo://workspace/w/notifications"});
  EXPECT_EQ(timed_out.error(), "System notification timed out.");

  // This drops the state's reference while the fixture still holds the fake. With no notifier to
  // post to, the call returns the general failure text.
  state.notifier.reset();
  auto no_service = notify({"n", "t", "b", "tavelo://workspace/w/notifications"});
  EXPECT_EQ(no_service.error(), "System notification failed.");
}

TEST_F(LocalNotifications, PermissionFollowsWhetherTheServiceAnswers) {
  // The text is compared only in rows with an empty error. An absent service is a successful
  // answer of "denied", whereas an unreadable status is an error. Asking for permission does not
  // change the answer of an available service.
  struct Case {
    ServiceStatus service;
    bool request;
    const char* text;
    const char* error;
  } cases[] = {
      {ServiceStatus::available, false, "granted", ""},
      {ServiceStatus::available, true, "granted", ""},
      {ServiceStatus::absent, true, "denied", ""},
      {ServiceStatus::unreadable, false, "", "System notification status could not be read."},
  };
  for (const auto& c : cases) {
    notifier->service = c.service;
    auto permission = run(notification_permission::notification_permission(state, c.request));
    if (*c.error == '\0') {
      ASSERT_TRUE(permission.ok()) << permission.error();
      EXPECT_EQ(*permission, c.text);
    } else {
      ASSERT_FALSE(permission.ok());
      EXPECT_EQ(permission.error(), c.error);
    }
  }
}

TEST_F(LocalNotifications, TestNotificationNeedsATitleAndPermissionAndLeadsToTheChats) {
  EXPECT_EQ(test_notification("", "b").error(), "Invalid test notification.");
  EXPECT_EQ(test_notification(std::string(1025, 't'), "").error(), "Invalid test notification.");
  // An empty or overlong title is refused before the service status is read.
  EXPECT_EQ(notifier->status_reads, 0);

  notifier->service = ServiceStatus::absent;
  EXPECT_EQ(test_notification("t", "b").error(), "System notifications are not permitted.");
  notifier->service = ServiceStatus::unreadable;
  EXPECT_EQ(test_notification("t", "b").error(), "System notification status could not be read.");
  notifier->service = ServiceStatus::available;
  // A title with a NUL passes the test notification's own check and is refused later with the text
  // for ordinary notifications, so the service must be available to get this far.
  EXPECT_EQ(test_notification("a\0b"s, "b").error(), "Invalid notification title.");
  EXPECT_TRUE(notifier->posted.empty());

  ASSERT_TRUE(test_notification("Hallo", "").ok());
  ASSERT_EQ(notifier->posted.size(), 1u);
  EXPECT_EQ(notifier->posted[0].id, "tavelo-notification-test");
  notifier->click_last();
  const auto taken = events();
  ASSERT_EQ(taken.size(), 1u);
  // The test notification belongs to no workspace, so its click leads to the chat list.
  EXPECT_EQ(taken[0]["deepLink"], "tavelo://chats");
  EXPECT_EQ(taken[0]["activation"], "clicked");
}

}  // namespace
}  // namespace tavelo::workspace_notifications
