#pragma once

#include <filesystem>
#include <string>

namespace tavelo::shell {

// Any thread: the directories of the web engine's profile `name`, where the engine itself put
// them while the application bore that same name (the program's technical name names both),
// whatever the application is called now. The program pins the profile there, so users' data
// stays where earlier versions kept it and the lock beside it guards the profile in use.
[[nodiscard]] std::filesystem::path web_profile_directory(const std::string& name);
[[nodiscard]] std::filesystem::path web_profile_cache_directory(const std::string& name);

// The lock held by the one process that uses that profile.
[[nodiscard]] std::filesystem::path web_profile_lock(const std::string& name);

}  // namespace tavelo::shell
