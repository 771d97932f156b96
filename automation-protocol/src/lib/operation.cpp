/*
 * Answers questions about an operation by visiting whichever alternative it holds.
 */
#include "tavelo/automation_protocol/operation.h"

#include "tavelo/automation_protocol/rules.h"

namespace tavelo::automation_protocol {

std::string_view Operation::tag() const noexcept {
  return std::visit([](const auto& variant) { return variant.tag; }, value);
}

Result<Capability> Operation::capability() const noexcept {
  return std::visit(
      [](const auto& variant) -> Result<Capability> {
        using Variant = std::decay_t<decltype(variant)>;
        // A raw request has no fixed capability: it depends on the path and fails when the path is
        // not in the table. The other alternatives carry theirs as a constant.
        if constexpr (std::is_same_v<Variant, RequestGet>) {
          return raw_capability(variant.path);
        } else {
          return Variant::capability;
        }
      },
      value);
}

}  // namespace tavelo::automation_protocol
