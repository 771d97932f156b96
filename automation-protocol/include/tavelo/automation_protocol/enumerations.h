/*
 * Declares the closed sets of choices that operations and drafts carry, with one word overload for
 * each set. The enumerators' order matters: EnumWords indexes its word arrays by the enumerator's
 * value, so inserting or reordering one here needs the same change there.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace tavelo::automation_protocol {

// Each value travels as its exact, case-sensitive word.
enum class FileAccess : std::uint8_t { reader, contributor, manager };
// A guest invitation must name at least one team.
enum class InvitationRole : std::uint8_t { member, admin, guest };
enum class InvitationAction : std::uint8_t { resend, revoke };
enum class MeetingAction : std::uint8_t { start, end, cancel };
enum class MeetingVisibility : std::uint8_t { workspace, invited };
// The area's word becomes a path segment of the deep link.
enum class OpenArea : std::uint8_t { channels, conversations, files, meetings, notifications };

[[nodiscard]] std::string_view word(FileAccess value) noexcept;
[[nodiscard]] std::string_view word(InvitationRole value) noexcept;
[[nodiscard]] std::string_view word(InvitationAction value) noexcept;
[[nodiscard]] std::string_view word(MeetingAction value) noexcept;
[[nodiscard]] std::string_view word(MeetingVisibility value) noexcept;
[[nodiscard]] std::string_view word(OpenArea value) noexcept;

}  // namespace tavelo::automation_protocol
