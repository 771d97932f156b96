/*
 * Converts text to and from form encoding byte by byte, with no character set check. Decoding
 * splits the raw text first and unescapes each piece afterwards, so an escaped "&" or "=" stays
 * inside its name or value.
 */
#include "auth/form_encoding.h"

#include "url/url.h"

namespace tavelo::auth {

namespace {

bool kept(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

std::string decode_piece(std::string_view piece) {
  std::string plus_free(piece);
  // Plus signs go before the percent escapes are decoded, otherwise an escaped plus would become a
  // space: "a%2Bb+c" gives "a+b c".
  for (char& c : plus_free) {
    if (c == '+') c = ' ';
  }
  return url::percent_decode(plus_free);
}

}  // namespace

std::string form_urlencode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so a byte above 0x7F gives a table index of 0 to 15 when shifted: 0xC3 becomes
    // "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (kept(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> form_decode(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!text.empty()) {
    const auto end = text.find('&');
    const std::string_view piece = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (piece.empty()) continue;
    // Only the first "=" separates: "a=b=c" gives "a" and "b=c", while "a" alone gets an empty
    // value.
    const auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pairs.emplace_back(decode_piece(piece), std::string());
    } else {
      pairs.emplace_back(decode_piece(piece.substr(0, eq)), decode_piece(piece.substr(eq + 1)));
    }
  }
  return pairs;
}

}  // namespace tavelo::auth
