/*
 * Finds a request's command in the table and either runs it inline or spawns a runtime task for
 * it. Both paths move the request into a CommandCall, turn an exception from the command into an
 * error reply and finish with a single call.reply.
 */
#include "lib/dispatcher.h"

#include <exception>

#include "lib/command_table.h"

namespace tavelo {

namespace {

// The one boundary filter: argument errors and unexpected exceptions become the reply text.
IpcReply reply_for_exception(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const ArgumentError& e) {
    return IpcReply::error(e.what());
  } catch (const std::exception& e) {
    return IpcReply::error(std::string("Internal error: ") + e.what());
  } catch (...) {
    return IpcReply::error("Internal error.");
  }
}

void run_sync(SyncCommand command, CommandCall& call) noexcept {
  IpcReply reply;
  try {
    reply = command(call);
  } catch (...) {
    reply = reply_for_exception(std::current_exception());
  }
  call.reply(std::move(reply));
}

// Takes the call by value so the coroutine frame owns it while the command, which gets only a
// reference, is suspended.
async::Task<void> run_task(TaskCommand command, CommandCall call) {
  IpcReply reply;
  std::exception_ptr error;
  try {
    reply = co_await command(call);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) reply = reply_for_exception(error);
  call.reply(std::move(reply));
}

}  // namespace

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool Dispatcher::dispatch_command(IpcRequest& request) {
  const CommandEntry* entry = find_command(request.command);
  if (!entry) return false;
  // The request is moved from only after the lookup has succeeded.
  CommandCall call(std::move(request), states_);
  if (entry->mode == CommandMode::sync) {
    run_sync(entry->sync, call);
  } else {
    // Both task and sync_then_task land here, so such entries need a non-null task.
    runtime_.spawn(run_task(entry->task, std::move(call)));
  }
  return true;
}

}  // namespace tavelo
