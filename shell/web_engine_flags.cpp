/*
 * Edits a flag string in place: tokens() finds the words as offsets, lists() looks for the feature
 * in a switch's comma-separated value, and with_disabled_feature() then returns the string
 * unchanged, extends the last disable switch or appends a new one.
 */
#include "web_engine_flags.h"

#include <optional>
#include <vector>

namespace tavelo::shell {

namespace {

// Offsets into the flags, `end` being one past the last character, so it is also the place to
// insert at.
struct Token {
  std::size_t begin;
  std::size_t end;
};

// The blank-separated words of the flags; a double-quoted part keeps its blanks.
std::vector<Token> tokens(const std::string& flags) {
  std::vector<Token> found;
  std::size_t i = 0;
  while (i < flags.size()) {
    while (i < flags.size() && flags[i] == ' ') ++i;
    if (i == flags.size()) break;
    const std::size_t begin = i;
    bool quoted = false;
    while (i < flags.size() && (quoted || flags[i] != ' ')) {
      if (flags[i] == '"') quoted = !quoted;
      ++i;
    }
    found.push_back({begin, i});
  }
  return found;
}

// Compares whole items, so "Foo" is not found in "FooBar,Baz".
bool lists(std::string_view list, std::string_view feature) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = list.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
    if (list.substr(start, end - start) == feature) return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::string with_disabled_feature(std::string flags, std::string_view feature) {
  static constexpr std::string_view kDisable = "--disable-features=";
  static constexpr std::string_view kEnable = "--enable-features=";
  std::optional<Token> last_disable;
  for (const Token& token : tokens(flags)) {
    const std::string_view word(flags.data() + token.begin, token.end - token.begin);
    for (const std::string_view prefix : {kDisable, kEnable}) {
      if (word.starts_with(prefix) && lists(word.substr(prefix.size()), feature)) return flags;
    }
    // Later switches overwrite earlier ones here, leaving the last one.
    if (word.starts_with(kDisable)) last_disable = token;
  }
  if (!last_disable) {
    if (!flags.empty() && flags.back() != ' ') flags += ' ';
    return flags.append(kDisable).append(feature);
  }
  // An empty list takes no comma. Adding B to "--disable-features=A --x" gives
  // "--disable-features=A,B --x".
  const bool empty_list = last_disable->end - last_disable->begin == kDisable.size();
  flags.insert(last_disable->end, (empty_list ? "" : ",") + std::string(feature));
  return flags;
}

}  // namespace tavelo::shell
