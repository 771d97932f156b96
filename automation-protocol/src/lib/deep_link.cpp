/*
 * Handles the operation that steers the desktop window. Its translation only validates and yields
 * no call, so Request::authorize still refuses a bad area and entity pair; deep_link then builds
 * the link.
 */
#include "enum_words.h"
#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "translation.h"

namespace tavelo::automation_protocol {

Result<void> check_open(const Open& op) {
  if (op.area == OpenArea::notifications) {
    if (op.entity_id) return fail(std::string(messages::open_area));
    return {};
  }
  if (!op.entity_id) return fail(std::string(messages::open_area));
  return id(*op.entity_id);
}

Translation translate(const Frame&, const Open& op) {
  if (auto checked = check_open(op); !checked) return checked.failure();
  return no_call();
}

Result<std::optional<std::string>> Request::deep_link() const noexcept {
  try {
    if (auto checked = id(workspace_id); !checked) return checked.failure();
    // A null pointer means that another operation is held, which is a success without a link.
    const auto* open = std::get_if<Open>(&operation.value);
    if (!open) return std::optional<std::string>{};
    std::string link =
        "tavelo://workspace/" + workspace_id + "/" + std::string(word_of(open->area));
    // Checks only the identifier's form; whether area and entity fit together is left to
    // check_open. Workspace "w1", channels and "c7" end the link in "w1/channels/c7".
    if (open->entity_id) {
      if (auto checked = id(*open->entity_id); !checked) return checked.failure();
      link += "/" + *open->entity_id;
    }
    return std::optional<std::string>{std::move(link)};
  } catch (const std::exception&) {
    return fail(std::string(messages::unexpected));
  }
}

}  // namespace tavelo::automation_protocol
