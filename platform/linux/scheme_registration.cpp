#include "scheme_registration.h"

#include <sstream>
#include <system_error>

#include "user_file.h"
#include "xdg_paths.h"

namespace tavelo::platform {

namespace {

// Far above any list a desktop writes; a larger file is left alone rather than read at every start.
constexpr std::size_t kMaxListBytes = 1024 * 1024;
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// Sets key=value in [Default Applications] of a mimeapps.list, keeping every other line.
std::string with_default_handler(const std::string& text, const std::string& key,
                                 const std::string& value) {
  std::istringstream in(text);
  std::string line;
  std::string out;
  bool in_defaults = false;
  bool written = false;
  bool saw_defaults = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      if (in_defaults && !written) {
        out += key + "=" + value + "\n";
        written = true;
      }
      in_defaults = line == "[Default Applications]";
      saw_defaults = saw_defaults || in_defaults;
    } else if (in_defaults && line.rfind(key + "=", 0) == 0) {
      if (!written) out += key + "=" + value + "\n";
      written = true;
      continue;
    }
    out += line + "\n";
  }
  if (!written) {
    if (!saw_defaults) out += "[Default Applications]\n";
    out += key + "=" + value + "\n";
  }
  return out;
}

}  // namespace

std::string scheme_desktop_entry(const SchemeRegistration& registration) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + registration.app_name + "\n";
  if (!registration.icon_name.empty()) text += "Icon=" + registration.icon_name + "\n";
  text += "Exec=" + desktop_exec_quote(registration.executable.string()) + " %u\n";
  text += "Terminal=false\nNoDisplay=false\nCategories=Network;\n";
  text += "MimeType=x-scheme-handler/" + registration.scheme + ";\n";
  return text;
}

Result<void> register_url_scheme(const SchemeRegistration& registration) {
  const auto entry = xdg_data_home() / "applications" / (registration.desktop_file_id + ".desktop");
  const std::string entry_text = scheme_desktop_entry(registration);
  const UserFile current = read_user_file(entry, kMaxEntryBytes);
  if (current.state != UserFile::State::read || current.text != entry_text) {
    if (auto written = replace_user_file(entry, entry_text); !written) return written;
  }

  // The list is the user's: one kept in dotfiles is a link, which stays, and its file is
  // updated where it lies; a list that cannot be read is not rewritten, since its other lines
  // would be lost.
  auto list = xdg_config_home() / "mimeapps.list";
  std::error_code ec;
  if (std::filesystem::is_symlink(list, ec)) {
    list = std::filesystem::canonical(list, ec);
    if (ec) return fail("mimeapps.list is a link to nothing; left as it is");
  }
  const UserFile found = read_user_file(list, kMaxListBytes);
  if (found.state == UserFile::State::oversized)
    return fail(list.string() + " is larger than any list a desktop writes; left as it is");
  if (found.state == UserFile::State::unusable)
    return fail(list.string() + " cannot be read (" + found.reason + "); left as it is");
  const std::string updated =
      with_default_handler(found.text, "x-scheme-handler/" + registration.scheme,
                           registration.desktop_file_id + ".desktop");
  if (found.state == UserFile::State::read && updated == found.text) return {};
  return replace_user_file(list, updated);
}

}  // namespace tavelo::platform
