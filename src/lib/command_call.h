#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/value_reader.h"
#include "lib/app_handle.h"
#include "lib/app_states.h"
#include "lib/ipc.h"

namespace tavelo {

// An argument that could not be read; its text is the command's whole reply.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// One dispatched request: its arguments, the sending window's handle, the state objects and
// the reply channel. A task owns it for its whole run.
class CommandCall {
 public:
  CommandCall(IpcRequest request, AppStates& states)
      : request_(std::move(request)), states_(&states) {}

  [[nodiscard]] const std::string& name() const { return request_.command; }
  [[nodiscard]] AppStates& states() const { return *states_; }
  [[nodiscard]] AppHandle& app() const { return *request_.app; }

  // Reads the JSON argument under `key` as T; an optional T treats a missing key like null.
  // Throws ArgumentError with the reply text on failure.
  template <class T>
  T arg(std::string_view key) const {
    const Json* value = find(key);
    if (!value) {
      if constexpr (detail::is_optional<T>::value) {
        return T{};
      } else {
        throw ArgumentError(
            invalid(key, "command " + name() + " missing required key " + std::string(key)));
      }
    }
    auto read = json::read<T>(*value);
    if (!read) throw ArgumentError(invalid(key, read.error()));
    return std::move(read).value();
  }

  void reply(IpcReply reply) { request_.reply.send(std::move(reply)); }

 private:
  const Json* find(std::string_view key) const;
  std::string invalid(std::string_view key, const std::string& reason) const;

  IpcRequest request_;
  AppStates* states_;
};

}  // namespace tavelo
