/*
 * Maps enumerators to their wire words and back through one constexpr array for each enumeration.
 * word_of indexes the array by the enumerator's value and from_word searches it and turns the
 * index back into an enumerator, so both rely on the same order. An enumeration without a
 * specialization does not compile.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "tavelo/automation_protocol/capability.h"
#include "tavelo/automation_protocol/enumerations.h"

namespace tavelo::automation_protocol {

// The wire words of each enumeration, indexed by the enumerator's value.
template <class Enum>
struct EnumWords;

// The words must stand in the enumerators' order; two swapped entries would compile and give one
// capability the other's name.
template <>
struct EnumWords<Capability> {
  // The length is fixed: an extra word fails to compile, but a missing one leaves an empty view at
  // the end.
  static constexpr std::array<std::string_view, 10> words = {
      "workspaceRead",        "messagesRead", "messagesWrite", "filesRead",
      "filePermissionsWrite", "meetingsRead", "meetingsWrite", "invitationsRead",
      "invitationsWrite",     "navigation"};
};
template <>
struct EnumWords<FileAccess> {
  static constexpr std::array<std::string_view, 3> words = {"reader", "contributor", "manager"};
};
template <>
struct EnumWords<InvitationRole> {
  static constexpr std::array<std::string_view, 3> words = {"member", "admin", "guest"};
};
template <>
struct EnumWords<InvitationAction> {
  static constexpr std::array<std::string_view, 2> words = {"resend", "revoke"};
};
template <>
struct EnumWords<MeetingAction> {
  static constexpr std::array<std::string_view, 3> words = {"start", "end", "cancel"};
};
template <>
struct EnumWords<MeetingVisibility> {
  static constexpr std::array<std::string_view, 2> words = {"workspace", "invited"};
};
template <>
struct EnumWords<OpenArea> {
  static constexpr std::array<std::string_view, 5> words = {"channels", "conversations", "files",
                                                            "meetings", "notifications"};
};

// There is no range check, so the value must be a declared enumerator. InvitationRole::guest has
// value 2 and gives "guest".
template <class Enum>
[[nodiscard]] constexpr std::string_view word_of(Enum value) noexcept {
  return EnumWords<Enum>::words[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match.
template <class Enum>
[[nodiscard]] constexpr std::optional<Enum> from_word(std::string_view text) noexcept {
  const auto& words = EnumWords<Enum>::words;
  // For OpenArea, "files" matches at index 2 and returns OpenArea::files; "Files" matches nothing
  // and returns nullopt.
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace tavelo::automation_protocol
