#include "scheme_registration.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "xdg_paths.h"

namespace tavelo::platform {

namespace {

Result<void> write_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail("could not create " + path.parent_path().string() + ": " + ec.message());
  const auto temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return fail("could not write " + temp);
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) return fail("could not write " + path.string() + ": " + ec.message());
  return {};
}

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
  if (auto written = write_file(entry, scheme_desktop_entry(registration)); !written)
    return written;

  const auto list = xdg_config_home() / "mimeapps.list";
  std::string text;
  {
    std::ifstream in(list, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
  }
  const std::string updated = with_default_handler(text, "x-scheme-handler/" + registration.scheme,
                                                   registration.desktop_file_id + ".desktop");
  if (updated == text) return {};
  return write_file(list, updated);
}

}  // namespace tavelo::platform
