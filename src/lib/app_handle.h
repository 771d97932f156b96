#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace tavelo {

struct AppStates;

// What commands may ask of the shell. Every method may be called from any thread; window work
// is delivered to the main thread in the order of the calls.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Unminimizes, shows and focuses window "main"; failures are ignored.
  virtual void show_main_window() = 0;

  // Sends an event with a JSON payload to the page of window "main".
  virtual void emit_event(std::string_view event, const Json& payload) = 0;

  virtual AppStates& states() = 0;
};

}  // namespace tavelo
