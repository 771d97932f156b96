/*
 * Turns the host text of a URL into its serialised form, or fails with a short reason. A special
 * URL's host is percent-decoded, lower-cased and then read as IPv4 when its last label looks
 * numeric; otherwise it stays a domain. Text that opens with a bracket goes to the IPv6 reader
 * from both entry points, and other hosts of non-special URLs keep their case and are escaped
 * rather than decoded. The IPv4 reader runs after the host has been judged numeric, so it treats a
 * bad part as an error and not as a domain.
 */
#include "url/host.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "url/percent_encoding.h"
#include "url/url.h"

namespace tavelo::url::detail {

namespace {

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Applied after percent-decoding, so a percent sign seen here came from a malformed escape or from
// "%25", and either makes the domain invalid.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Needs a character that is_hex accepts; others fall through to the upper-case branch and give a
// meaningless number.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Yields at least one part even for empty text, which callers rely on when they use back(). "a.b."
// gives "a", "b" and an empty part.
std::vector<std::string_view> split_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// One IPv4 part in decimal, octal ("0" prefix) or hex ("0x" prefix).
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" counts as zero. A lone "0" is read as decimal, because the octal branch needs two
  // characters.
  if (part.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit;
    if (radix == 16) {
      if (!is_hex(c)) return std::nullopt;
      digit = hex_value(c);
    } else if (c >= '0' && c < '0' + radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // stays out of range, no overflow
  }
  return value;
}

// Looks at the last label alone, ignoring one trailing dot. "a.09" counts as numeric although 9 is
// no octal digit, because the all-digits test comes first; parse_ipv4 then refuses it instead of
// letting it pass as a domain.
bool ends_in_number(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() &&
      std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return true;
  }
  return parse_ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X');
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return fail("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail("invalid IPv4 address");
  }
  // With n parts the last one may take 5 - n bytes, so two parts give a limit of 2^24 and four
  // give 256.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

// Takes the text between the brackets. piece is the index of the next 16-bit group to fill, and
// compress is the index just after the one zero group that "::" reserves. How many zeros "::"
// stands for is known only at the end, so the groups after it are moved then.
Result<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  // Past the end this gives NUL, which is no digit, colon or dot, so the scans below stop without
  // bounds checks of their own.
  const auto at = [&](std::size_t k) -> char { return k < input.size() ? input[k] : '\0'; };
  const Failure bad = fail("invalid IPv6 address");
  if (at(i) == ':') {
    if (at(i + 1) != ':') return bad;
    i += 2;
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8) return bad;
    if (at(i) == ':') {
      if (compress) return bad;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_hex(at(i))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      if (length == 0) return bad;
      // These digits were read as hex, so step back and read them again as decimal.
      i -= length;
      // An IPv4 tail fills two groups, so it can start at index 6 at the latest.
      if (piece > 6) return bad;
      int numbers_seen = 0;
      while (i < input.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(i) == '.' && numbers_seen < 4) {
            ++i;
          } else {
            return bad;
          }
        }
        if (!(at(i) >= '0' && at(i) <= '9')) return bad;
        while (at(i) >= '0' && at(i) <= '9') {
          int number = at(i) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A leading zero is refused: "0" passes, "01" does not.
            return bad;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return bad;
          ++i;
        }
        // Two decimal bytes share a group: 192 and 168 give 192 * 256 + 168 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return bad;
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single colon needs something after it, so "1:" fails. In "1::" the second colon is still
      // unread and is handled in the next round.
      if (i >= input.size()) return bad;
    } else if (i < input.size()) {
      return bad;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the groups after "::" to the end, the last one first, and swaps zeros into their
    // places. "1::2" has its 2 at index 2, with compress 2 and piece 3, so one swap puts it at
    // index 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad;
  }

  // Serialise, compressing the first longest run of two or more zero pieces.
  std::optional<std::size_t> run_start;
  std::size_t run_length = 1;
  for (std::size_t k = 0; k < 8;) {
    if (address[k] != 0) {
      ++k;
      continue;
    }
    std::size_t end = k;
    while (end < 8 && address[end] == 0) ++end;
    if (end - k > run_length) {
      run_start = k;
      run_length = end - k;
    }
    k = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t k = 0; k < 8; ++k) {
    if (ignore0 && address[k] == 0) continue;
    ignore0 = false;
    if (run_start && *run_start == k) {
      // The group before has already written one colon, so one more completes "::"; at index 0
      // both are needed.
      out += k == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    std::uint16_t v = address[k];
    do {
      hex.insert(hex.begin(), kHex[v % 16]);
      v = static_cast<std::uint16_t>(v / 16);
    } while (v);
    out += hex;
    if (k != 7) out += ':';
  }
  out += ']';
  return out;
}

}  // namespace

Result<std::string> parse_special_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    // The first character is "[", so a last "]" means at least two characters and the length below
    // cannot wrap.
    if (input.back() != ']') return fail("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Decoding comes before the checks so that an escaped slash or colon is refused like a plain
  // one, and "EX%41MPLE.com" becomes "example.com".
  std::string domain = percent_decode(input);
  std::string ascii;
  for (unsigned char c : domain) {
    if (c >= 0x80) return fail("international domain names are not supported");
    if (is_forbidden_domain_code_point(c)) return fail("invalid host");
    ascii += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  if (ascii.empty()) return fail("empty host");
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

// Checks the raw text, so escapes stay as written and "%" is allowed. Empty input gives an empty
// host, not a failure.
Result<std::string> parse_opaque_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return fail("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  for (unsigned char c : input) {
    if (is_forbidden_host_code_point(c)) return fail("invalid host");
  }
  return percent_encode(input, EncodeSet::c0_control);
}

}  // namespace tavelo::url::detail
