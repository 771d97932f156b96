/*
 * Builds the path and query of a paged read, checking the page before anything is returned.
 */
#include <string>

#include "form_encoding.h"
#include "tavelo/automation_protocol/messages.h"
#include "tavelo/automation_protocol/rules.h"
#include "unicode_text.h"

namespace tavelo::automation_protocol {
namespace {

constexpr std::size_t max_cursor_bytes = 4096;

// The separator depends on query being empty, so query must hold pairs only; the question mark is
// added later by paged.
void append_pair(std::string& query, std::string_view name, std::string_view value) {
  if (!query.empty()) query += '&';
  append_form_encoded(query, name);
  query += '=';
  append_form_encoded(query, value);
}

}  // namespace

Result<std::string> paged(std::string_view relative_path, const Page& page,
                          const QueryPairs& extra) noexcept {
  try {
    if (page.limit < 1 || page.limit > 100) return fail(std::string(messages::limit));
    std::string query;
    append_pair(query, "limit", std::to_string(page.limit));
    if (page.cursor) {
      // The size is counted in bytes before encoding, so escapes may make the sent cursor longer.
      // An empty cursor that is present is still sent, as cursor= with no value.
      if (page.cursor->size() > max_cursor_bytes || contains_control(*page.cursor)) {
        return fail(std::string(messages::cursor));
      }
      append_pair(query, "cursor", *page.cursor);
    }
    // Names and values are encoded here, so callers pass them raw.
    for (const auto& [name, value] : extra) append_pair(query, name, value);
    std::string result(relative_path);
    result += '?';
    result += query;
    return result;
  } catch (const std::exception&) {
    return fail(std::string(messages::unexpected));
  }
}

}  // namespace tavelo::automation_protocol
