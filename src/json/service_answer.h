#pragma once

#include <cstddef>
#include <string_view>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::json {

// How deep a service's answer may nest. The deepest the service sends is a message page (page,
// message, reply or media item: about six levels); free-form values it hands back (settings,
// a document's properties) get room far beyond that, while everything that walks a value
// level by level (the writer that hands it to the page, comparisons) stays shallow.
inline constexpr std::size_t kMaxAnswerDepth = 128;

// What a failure text of `read_answer` starts with; the page names the cause from it.
inline constexpr std::string_view kUnreadableAnswer = "error reading response: unreadable answer";

// Reads one JSON document that a service answered. Ill-formed UTF-8 costs only the characters
// it spoils (each becomes U+FFFD); nesting past `kMaxAnswerDepth`, text that is not JSON and
// anything after the document fail with a text that starts with `kUnreadableAnswer`.
Result<Json> read_answer(std::string_view body);

// An error answer, whose fields are all optional: null when it cannot be read.
Json read_error_answer(std::string_view body);

}  // namespace tavelo::json
