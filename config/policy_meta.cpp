/*
 * Puts a page's Content-Security-Policy into its HTML. The position just behind the opening head
 * tag is found first, then the policy is escaped for a double-quoted attribute and spliced in
 * there, with the rest of the page copied unchanged.
 */
#include "config/policy_meta.h"

#include <cctype>

namespace tavelo::config {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Position just after the start tag "<head" (with or without attributes), or npos.
std::size_t after_head_tag(std::string_view html) {
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    // Comments may mention <head>; skip them whole.
    if (html.substr(at, 4) == "<!--") {
      const auto end = html.find("-->", at + 4);
      if (end == std::string_view::npos) return std::string_view::npos;
      // Leaves the index on the comment's closing ">", so the loop's next search starts just
      // behind it.
      at = end + 2;
      continue;
    }
    // A later "<" would have even less room for "<head", so the search can end here.
    if (at + 5 > html.size()) return std::string_view::npos;
    bool head = true;
    for (std::size_t i = 0; i < 4; ++i) head = head && lower(html[at + 1 + i]) == "head"[i];
    if (!head) continue;
    const char next = at + 5 < html.size() ? html[at + 5] : '\0';
    // Keeps "<header>" from passing as the head: its next character is "e".
    if (next != '>' && !is_space(next) && next != '/') continue;
    const auto close = html.find('>', at + 5);
    return close == std::string_view::npos ? std::string_view::npos : close + 1;
  }
  return std::string_view::npos;
}

// Handles each character once, so the "&" of an added "&quot;" is not escaped again. Single
// quotes, as in 'self', may stay because the attribute is double-quoted.
std::string attribute_text(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

Result<std::string> with_policy_meta(std::string_view html, std::string_view policy) {
  const auto at = after_head_tag(html);
  if (at == std::string_view::npos) return fail("The page has no <head> to carry its policy.");
  std::string out;
  out.reserve(html.size() + policy.size() + 64);
  out.append(html.substr(0, at));
  out += R"(<meta http-equiv="Content-Security-Policy" content=")";
  out += attribute_text(policy);
  out += "\">";
  out.append(html.substr(at));
  return out;
}

}  // namespace tavelo::config
