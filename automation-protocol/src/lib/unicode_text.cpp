/*
 * Decodes UTF-8 one code point at a time and builds the text rules on that walk: trimming, UTF-16
 * length, and the searches for control and white space characters. The four text functions pass a
 * visitor to one shared loop, which hands over each code point with its size in bytes. Malformed
 * input is stepped over byte by byte, so the walk ends on any bytes. Nothing is stored between
 * calls, and the trimmed result is a view into the caller's text.
 */
#include "unicode_text.h"

#include <cstdint>

namespace tavelo::automation_protocol {
namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
  char32_t code_point;
  std::size_t size;
};

// One code point at the start of a non-empty text; a malformed sequence yields U+FFFD for its
// first byte.
Decoded decode_one(std::string_view text) noexcept {
  // Plain char may be signed; without the cast a byte of 0x80 or more could turn negative and fail
  // the range tests below.
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t size = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead byte's high bits give the length and its low bits the first part of the value. E2 82
  // AC starts with 2, becomes 0x82, then 0x20AC.
  if ((lead & 0xE0) == 0xC0) {
    size = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    // A continuation byte (80–BF) or F8–FF cannot start a sequence.
    return {replacement, 1};
  }
  // Checked before the loop indexes the text. A text ending in E2 82 gives two replacements, one
  // per byte.
  if (text.size() < size) return {replacement, 1};
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {replacement, 1};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Refuses overlong forms, values past the last code point, and surrogates. C0 80 decodes to 0,
  // below the two-byte minimum of 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {replacement, 1};
  }
  return {value, size};
}

// The visitor returns false to stop early. Every decoded size is at least 1, so the text shrinks
// on each round.
template <class Visit>
void for_each_code_point(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const Decoded decoded = decode_one(text);
    if (!visit(decoded.code_point, decoded.size)) return;
    text.remove_prefix(decoded.size);
  }
}

}  // namespace

bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_control(char32_t c) noexcept { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t position = 0;
  bool seen_content = false;
  // The end moves past each non-white character, so white space inside the text stays and only the
  // trailing run is dropped.
  for_each_code_point(text, [&](char32_t c, std::size_t size) {
    if (!is_white_space(c)) {
      if (!seen_content) begin = position;
      seen_content = true;
      end = position + size;
    }
    position += size;
    return true;
  });
  return seen_content ? text.substr(begin, end - begin) : std::string_view{};
}

std::size_t utf16_length(std::string_view text) noexcept {
  std::size_t units = 0;
  for_each_code_point(text, [&](char32_t c, std::size_t) {
    // Code points above U+FFFF take a surrogate pair in UTF-16.
    units += c > 0xFFFF ? 2 : 1;
    return true;
  });
  return units;
}

bool contains_control(std::string_view text) noexcept {
  bool found = false;
  for_each_code_point(text, [&](char32_t c, std::size_t) {
    found = is_control(c);
    return !found;
  });
  return found;
}

bool contains_white_space(std::string_view text) noexcept {
  bool found = false;
  for_each_code_point(text, [&](char32_t c, std::size_t) {
    found = is_white_space(c);
    return !found;
  });
  return found;
}

}  // namespace tavelo::automation_protocol
