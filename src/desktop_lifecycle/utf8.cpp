/*
 * Checks and repairs UTF-8 text. Both public functions walk the text through one classifier, which
 * tells how many bytes to step over and whether they form a character, so they agree on what is
 * ill-formed.
 */
#include "desktop_lifecycle/utf8.h"

#include <cstdint>

namespace tavelo::desktop_lifecycle {

namespace {

struct Sequence {
  std::size_t length;  // bytes taken
  bool well_formed;
};

// The character at `at`, or the ill-formed bytes there that stand for one replacement.
Sequence sequence_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) return {1, true};
  std::size_t length = 0;
  // Range allowed for the second byte; some leads narrow it below. For E0 80, 80 is under A0, so
  // E0 is taken alone and 80 is then judged as a lead of its own.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    // 80 to C1 and F5 to FF cannot begin a character.
    return {1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at + k >= text.size()) return {k, false};
    const auto next = static_cast<std::uint8_t>(text[at + k]);
    // The offending byte is not taken: E2 82 41 gives a length of 2, one replacement, and 41 is
    // read next as "A".
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {k, false};
  }
  return {length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto sequence = sequence_at(text, i);
    if (!sequence.well_formed) return false;
    i += sequence.length;
  }
  return true;
}

std::string replace_ill_formed_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto sequence = sequence_at(text, i);
    if (sequence.well_formed) {
      out.append(text.substr(i, sequence.length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += sequence.length;
  }
  return out;
}

}  // namespace tavelo::desktop_lifecycle
