#pragma once

#include <filesystem>
#include <string>

namespace tavelo::shell {

// Main thread, once the application object has its name: the directory of the web engine's
// named profile, where the engine itself would put it. The program pins the profile there, so
// the lock beside it always guards the profile in use.
[[nodiscard]] std::filesystem::path web_profile_directory(const std::string& name);

// The lock held by the one process that uses that profile.
[[nodiscard]] std::filesystem::path web_profile_lock(const std::string& name);

}  // namespace tavelo::shell
