// tavelo-proxy-lookup: reads the system's proxy settings through libproxy for the program that
// started it, one URL at a time. A process of its own, so that a lookup that never returns (a
// PAC server that takes the connection and never answers: libproxy 0.4 fetches the file without
// a time-out) can be ended by the program, and holds up no other lookup.
//
// Talks over its standard input and output, a socket the program holds: first "ready desktop"
// (the desktop's settings are followed) or "ready environment" (the environment's variables
// are), then for each URL line libproxy's entries, one a line, and an empty line. None at all
// means libproxy could not read the settings. Ends when the program closes the socket or ends,
// even in the middle of a lookup.
#include <poll.h>
#include <proxy.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

namespace {

bool is(const char* value, std::string_view expected) { return value && expected == value; }

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names GNOME.
bool names_gnome(const char* desktops) {
  std::string_view rest = desktops ? desktops : "";
  while (!rest.empty()) {
    const auto end = rest.find(':');
    if (rest.substr(0, end) == "GNOME") return true;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// libproxy 0.4 reads GNOME's settings only where DESKTOP_SESSION is "gnome" or "mate" or
// GNOME_DESKTOP_SESSION_ID is set, which GNOME on Xorg, GNOME Classic and the other GNOME-based
// sessions leave out; XDG_CURRENT_DESKTOP names GNOME in all of them. Before any thread, in
// this process alone. Returns whether the desktop's settings are followed.
bool follow_gnome_settings() {
  const char* session = std::getenv("DESKTOP_SESSION");
  const bool libproxy_reads_gnome =
      std::getenv("GNOME_DESKTOP_SESSION_ID") || is(session, "gnome") || is(session, "mate");
  if (libproxy_reads_gnome) return true;
  if (!names_gnome(std::getenv("XDG_CURRENT_DESKTOP"))) return false;
  ::setenv("GNOME_DESKTOP_SESSION_ID", "this-is-deprecated", 0);
  return true;
}

// A lookup stuck in libproxy does not read its input: the socket's hang-up ends the process.
void end_with_the_program() {
  std::thread([] {
    pollfd input{STDIN_FILENO, 0, 0};
    while (::poll(&input, 1, -1) < 0) {
    }
    std::_Exit(0);
  }).detach();
}

}  // namespace

int main() {
  const bool desktop = follow_gnome_settings();
  end_with_the_program();
  pxProxyFactory* factory = px_proxy_factory_new();
  if (!factory) return 1;
  std::cout << (desktop ? "ready desktop\n" : "ready environment\n") << std::flush;
  std::string url;
  while (std::getline(std::cin, url)) {
    if (char** proxies = px_proxy_factory_get_proxies(factory, url.c_str())) {
      for (char** entry = proxies; *entry; ++entry) {
        // An entry is one line: a line break from the settings stays inside it, and the
        // program then finds no proxy it can use there.
        std::string line = *entry;
        for (char& c : line) {
          if (c == '\n' || c == '\r') c = ' ';
        }
        std::cout << line << '\n';
      }
      px_proxy_factory_free_proxies(proxies);
    }
    std::cout << '\n' << std::flush;
    if (!std::cout) break;
  }
  px_proxy_factory_free(factory);
  return 0;
}
