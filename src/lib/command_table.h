#pragma once

#include <span>
#include <string_view>

#include "async/net.h"
#include "lib/command_call.h"

namespace tavelo {

enum class CommandMode {
  sync,           // runs and replies on the main thread before dispatch returns
  task,           // a runtime task reads the arguments, runs and replies
  sync_then_task  // entered inline, at once hands the whole operation to a task
};

using SyncCommand = IpcReply (*)(CommandCall&);
using TaskCommand = async::Task<IpcReply> (*)(CommandCall&);

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  SyncCommand sync = nullptr;
  TaskCommand task = nullptr;
};

// All of the program's own commands, in table order.
std::span<const CommandEntry> command_table();

// Exact, case-sensitive match of the whole name; nullptr for any other name.
const CommandEntry* find_command(std::string_view name);

}  // namespace tavelo
