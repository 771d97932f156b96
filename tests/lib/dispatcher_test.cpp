#include "lib/dispatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "lib/command_table.h"
#include "support/fake_app.h"

namespace tavelo {
namespace {

using namespace std::chrono_literals;

class DispatcherTest : public ::testing::Test {
 protected:
  struct Sent {
    bool handled;
    std::shared_ptr<std::promise<IpcReply>> reply;
    std::shared_ptr<std::atomic<int>> replies;
  };

  Sent send(std::string command, std::variant<Json, RawBytes> payload = Json::object()) {
    auto promise = std::make_shared<std::promise<IpcReply>>();
    auto count = std::make_shared<std::atomic<int>>(0);
    IpcRequest request;
    request.command = std::move(command);
    request.payload = std::move(payload);
    request.app = &app_;
    request.reply = ReplyChannel([promise, count](IpcReply reply) {
      if ((*count)++ == 0) promise->set_value(std::move(reply));
    });
    const bool handled = dispatcher_.dispatch_command(request);
    return Sent{handled, promise, count};
  }

  IpcReply reply_of(const Sent& sent) {
    auto future = sent.reply->get_future();
    EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
    return future.get();
  }

  std::string error_of(std::string command, std::variant<Json, RawBytes> payload = Json::object()) {
    auto sent = send(std::move(command), std::move(payload));
    EXPECT_TRUE(sent.handled);
    auto reply = reply_of(sent);
    EXPECT_FALSE(reply.ok) << reply.body;
    return Json::parse(reply.body).get<std::string>();
  }

  testing::FakeApp app_;
  async::Runtime runtime_;
  Dispatcher dispatcher_{app_.states(), runtime_};
};

TEST_F(DispatcherTest, OnlyTheExactNameIsACommand) {
  for (const char* name :
       {"Desktop_show_main_window", "desktop_show_main_window ", "desktop_show_main",
        " desktop_show_main_window", "", "auth", "tavelo_workspace_open_full_calendar_x"}) {
    IpcRequest request;
    request.command = name;
    request.app = &app_;
    request.reply = ReplyChannel([](IpcReply) {});
    EXPECT_FALSE(dispatcher_.dispatch_command(request)) << name;
    EXPECT_EQ(request.command, name);
    EXPECT_FALSE(request.reply.answered()) << "an unmatched request is left to the shell: " << name;
    request.reply.send(IpcReply::error(command_not_found_text(request.command)));
  }
  EXPECT_EQ(app_.show_count.load(), 0);
  EXPECT_EQ(command_not_found_text("Auth_login"), "Command Auth_login not found");
}

TEST_F(DispatcherTest, TableHasFortyNineDistinctNamesOfTenToThirtySevenBytes) {
  std::set<std::string_view> names;
  for (const auto& entry : command_table()) {
    EXPECT_GE(entry.name.size(), 10u);
    EXPECT_LE(entry.name.size(), 37u);
    EXPECT_EQ(find_command(entry.name), &entry);
    names.insert(entry.name);
  }
  EXPECT_EQ(names.size(), 49u);
}

TEST_F(DispatcherTest, EveryCommandRepliesExactlyOnceAndUnbuiltOnesNeverSucceed) {
  // The restart commands keep their intent file in the data directory.
  app_.data_dir =
      std::filesystem::temp_directory_path() / ("dispatcher-test-" + std::to_string(::getpid()));
  const std::set<std::string_view> succeed_without_args{
      "desktop_show_main_window", "tavelo_windows_store_migration",
      "desktop_restore_visible_restart", "desktop_restart_visible",
      "desktop_call_diagnostics_enabled", "tavelo_workspace_clear", "tavelo_take_native_push_events",
      "tavelo_register_native_push", "tavelo_automation_status"};
  for (const auto& entry : command_table()) {
    auto sent = send(std::string(entry.name));
    ASSERT_TRUE(sent.handled);
    auto reply = reply_of(sent);
    EXPECT_EQ(reply.ok, succeed_without_args.contains(entry.name))
        << entry.name << ": " << reply.body;
  }
  ASSERT_TRUE(runtime_.tasks().wait_idle_for(5s));
  std::filesystem::remove_all(app_.data_dir);
}

TEST_F(DispatcherTest, MissingRequiredKeyNamesKeyAndCommand) {
  EXPECT_EQ(error_of("tavelo_workspace_select"),
            "invalid args `workspaceId` for command `tavelo_workspace_select`: command "
            "tavelo_workspace_select missing required key workspaceId");
}

TEST_F(DispatcherTest, ExtraKeysChangeNothing) {
  const auto plain = error_of("tavelo_workspace_select", Json{{"workspaceId", "ws-1"}});
  EXPECT_EQ(error_of("tavelo_workspace_select", Json{{"workspaceId", "ws-1"}, {"x", 1}}), plain);
  EXPECT_EQ(plain.find("invalid args"), std::string::npos) << plain;
}

TEST_F(DispatcherTest, OptionalStringAcceptsAbsentAndNullButNotANumber) {
  const Json base{{"workspaceId", "ws"}, {"fileId", "f"}};
  auto with_null = base;
  with_null["versionId"] = nullptr;
  auto with_number = base;
  with_number["versionId"] = 5;
  for (const auto& args : {base, with_null}) {
    EXPECT_EQ(error_of("tavelo_workspace_file_preview", args).find("invalid args"),
              std::string::npos);
  }
  EXPECT_EQ(error_of("tavelo_workspace_file_preview", with_number),
            "invalid args `versionId` for command `tavelo_workspace_file_preview`: invalid type: "
            "integer `5`, expected a string");
}

TEST_F(DispatcherTest, FirstFailingArgumentDecidesInTableOrder) {
  EXPECT_EQ(error_of("tavelo_notification_test", Json{{"body", 5}}),
            "invalid args `title` for command `tavelo_notification_test`: command "
            "tavelo_notification_test missing required key title");
  EXPECT_EQ(error_of("tavelo_notification_permission", Json{{"request", "yes"}}),
            "invalid args `request` for command `tavelo_notification_permission`: invalid type: "
            "string \"yes\", expected a boolean");
}

TEST_F(DispatcherTest, BytesPayloadFailsTheFirstJsonArgument) {
  EXPECT_EQ(error_of("tavelo_workspace_select", RawBytes{1, 2, 3}),
            "invalid args `workspaceId` for command `tavelo_workspace_select`: command "
            "tavelo_workspace_select expected a value for key workspaceId but the IPC call used a "
            "bytes payload");
}

TEST_F(DispatcherTest, SyncCommandRunsAndRepliesBeforeDispatchReturns) {
  auto sent = send("desktop_show_main_window", Json{{"ignored", true}});
  EXPECT_TRUE(sent.handled);
  EXPECT_EQ(sent.replies->load(), 1);
  EXPECT_EQ(app_.show_count.load(), 1);
  EXPECT_EQ(reply_of(sent).body, "null");
}

TEST_F(DispatcherTest, CommandWithoutArgumentsIgnoresWhateverItIsSent) {
  const std::string expected =
      R"({"available":false,"packaged":false,"message":"Nur unter Windows verfügbar."})";
  for (const auto& payload : {std::variant<Json, RawBytes>(Json{{"a", 1}}),
                              std::variant<Json, RawBytes>(RawBytes{0xFF})}) {
    auto sent = send("tavelo_windows_store_migration", payload);
    auto reply = reply_of(sent);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.body, expected);
  }
}

}  // namespace
}  // namespace tavelo
