/*
 * Declares command handlers that share one signature, a CommandCall in and a task with an IpcReply
 * out, so that one table can hold them. The call is taken by reference and must outlive the
 * returned task.
 */
#pragma once

#include "async/net.h"
#include "lib/command_call.h"
#include "lib/ipc.h"

namespace tavelo::uploads {

// The IPC commands of uploads and file staging, as rows of the command table.
async::Task<IpcReply> discard_upload_token_command(CommandCall& call);
async::Task<IpcReply> duplicate_upload_token_command(CommandCall& call);
async::Task<IpcReply> pick_messenger_image_command(CommandCall& call);
async::Task<IpcReply> pick_document_file_command(CommandCall& call);
// The plural pickers answer with an array, the singular ones with one value or null.
async::Task<IpcReply> pick_document_files_command(CommandCall& call);
async::Task<IpcReply> pick_media_file_command(CommandCall& call);
async::Task<IpcReply> pick_media_files_command(CommandCall& call);
async::Task<IpcReply> stage_clipboard_file_command(CommandCall& call);
async::Task<IpcReply> upload_file_command(CommandCall& call);
async::Task<IpcReply> upload_memo_content_command(CommandCall& call);
async::Task<IpcReply> upload_messenger_image_command(CommandCall& call);

}  // namespace tavelo::uploads
