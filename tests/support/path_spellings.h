#pragma once

#include <array>
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelo::testing {

// One way of writing a path that some server routes like the plain form.
struct Spelling {
  std::string name;
  std::string path;
};

// Spellings of `target` (a path without query) that servers which decode escapes, remove dot
// and empty segments, strip ";" parameters or format suffixes, take "\" for "/" or match
// case-insensitively (some folding non-ASCII letters to ASCII) route to `target`. The climbing
// ones start inside `allowed_dir`. Every path allow-list must refuse all of them for a target
// it refuses.
inline std::vector<Spelling> spellings_of(std::string_view target, std::string_view allowed_dir) {
  const auto cut = target.rfind('/');
  const std::string parent(target.substr(0, cut));
  const std::string last(target.substr(cut + 1));
  const auto escape = [](char c, bool upper) {
    std::array<char, 4> hex{};
    std::snprintf(hex.data(), hex.size(), upper ? "%%%02X" : "%%%02x",
                  static_cast<unsigned char>(c));
    return std::string(hex.data(), 3);
  };
  std::string upper = last;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string mixed = last;
  mixed[0] = upper[0];
  std::string climb(allowed_dir);
  for (char c : allowed_dir) {
    if (c == '/') climb += "/..";
  }
  std::string encoded_climb(allowed_dir);
  std::string double_encoded_climb(allowed_dir);
  for (char c : allowed_dir) {
    if (c == '/') encoded_climb += "/%2e%2E";
    if (c == '/') double_encoded_climb += "/%252e%252e";
  }
  // A letter of the last segment in a non-ASCII form that case-insensitive comparisons of
  // some runtimes fold to it: the long s, the dotless i, the Kelvin sign.
  std::string folded;
  std::string folded_escaped;
  for (const auto& [letter, utf8] : {std::pair<char, std::string_view>{'s', "\xC5\xBF"},
                                     {'i', "\xC4\xB1"},
                                     {'k', "\xE2\x84\xAA"}}) {
    const auto at = last.find(letter);
    if (at == std::string::npos) continue;
    std::string escaped;
    for (char byte : utf8) escaped += escape(byte, true);
    folded = parent + "/" + last.substr(0, at) + std::string(utf8) + last.substr(at + 1);
    folded_escaped = parent + "/" + last.substr(0, at) + escaped + last.substr(at + 1);
    break;
  }
  const std::string t(target);
  std::vector<Spelling> out = {
      {"upper case", parent + "/" + upper},
      {"mixed case", parent + "/" + mixed},
      {"escaped letter", parent + "/" + escape(last[0], false) + last.substr(1)},
      {"escaped letter, upper-case hex", parent + "/" + escape(last[0], true) + last.substr(1)},
      {"escaped last letter",
       parent + "/" + last.substr(0, last.size() - 1) + escape(last.back(), true)},
      {"parameter", t + ";x=1"},
      {"empty parameter", t + ";"},
      {"escaped parameter", t + "%3Bx=1"},
      {"format suffix", t + ".json"},
      {"dot suffix", t + "."},
      {"trailing slash", t + "/"},
      {"trailing dot", t + "/."},
      {"trailing escaped dot", t + "/%2e"},
      {"trailing dot and slash", t + "/./"},
      {"dot segment", parent + "/./" + last},
      {"escaped dot segment", parent + "/%2E/" + last},
      {"empty segment", parent + "//" + last},
      {"climb", parent + "/x/../" + last},
      {"escaped climb", parent + "/x/%2e%2e/" + last},
      {"half-escaped climb", parent + "/x/.%2E/" + last},
      {"climb with parameter", parent + "/x/..;/" + last},
      {"encoded slash", parent + "%2F" + last},
      {"encoded slash, lower-case hex", parent + "%2f" + last},
      {"backslash", parent + "\\" + last},
      {"encoded backslash", parent + "%5C" + last},
      {"climb from an allowed directory", climb + t},
      {"escaped climb from an allowed directory", encoded_climb + t},
      {"double-escaped climb from an allowed directory", double_encoded_climb + t},
      {"double-escaped climb", parent + "/x/%252e%252e/" + last},
      {"double-escaped format suffix", t + "%252Ejson"},
      {"escaped question mark", t + "%3F"},
      {"escaped question mark and query", t + "%3Fx=1"},
      {"escaped hash", t + "%23"},
      {"escaped trailing blank", t + "%20"},
  };
  if (!folded.empty()) {
    out.push_back({"non-ASCII letter", folded});
    out.push_back({"escaped non-ASCII letter", folded_escaped});
  }
  return out;
}

}  // namespace tavelo::testing
