#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavelo {

// A native file-open dialog with one named filter and nothing else.
struct FileDialogRequest {
  std::string filter_name;
  std::vector<std::string> extensions;  // lower case, without dots, in the order offered
  bool multiple = false;
};

// The chosen entries in the dialog's order, nullopt when cancelled. An entry that is not a
// local file path is left empty.
using FileDialogAnswer = std::optional<std::vector<std::filesystem::path>>;
using FileDialogDone = std::function<void(FileDialogAnswer)>;

}  // namespace tavelo
