/*
 * Gives six protocol enumerations their public word functions by forwarding each value to word_of
 * from enum_words.h, the header that envelope reading and path building also use for these words.
 */
#include "tavelo/automation_protocol/enumerations.h"

#include "enum_words.h"

namespace tavelo::automation_protocol {

std::string_view word(FileAccess value) noexcept { return word_of(value); }
std::string_view word(InvitationRole value) noexcept { return word_of(value); }
std::string_view word(InvitationAction value) noexcept { return word_of(value); }
std::string_view word(MeetingAction value) noexcept { return word_of(value); }
std::string_view word(MeetingVisibility value) noexcept { return word_of(value); }
std::string_view word(OpenArea value) noexcept { return word_of(value); }

}  // namespace tavelo::automation_protocol
