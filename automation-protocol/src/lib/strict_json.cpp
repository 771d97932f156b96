/*
 * Parses JSON text through nlohmann's event interface, so that each value can be checked while it
 * is being built. parse_strict_json first refuses two byte patterns the library would tolerate,
 * then StrictBuilder receives the events and assembles the tree. A handler that returns false
 * stops the parse, and the builder keeps the reason.
 */
#include "strict_json.h"

#include <string>
#include <vector>

namespace tavelo::automation_protocol {
namespace {

using json = nlohmann::json;

// Builds the value while refusing what nlohmann's own DOM parser would let through.
class StrictBuilder {
 public:
  bool null() { return put(json(nullptr)); }
  bool boolean(bool value) { return put(json(value)); }
  bool number_integer(json::number_integer_t value) { return put(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return put(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(json(value)); }
  bool string(json::string_t& value) { return put(json(std::move(value))); }
  bool binary(json::binary_t&) { return refuse("binary value"); }

  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Creates the member as null at once and remembers where it is; the value event that follows
  // overwrites it. Checking before the insert matters, because operator[] would silently reuse an
  // existing member.
  bool key(json::string_t& name) {
    json& object = *stack_.back();
    if (object.contains(name)) return refuse("repeated key");
    member_ = &object[name];
    return true;
  }

  // Passes on the byte position only; the library's own message can quote the input.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    return refuse("malformed JSON at byte " + std::to_string(position));
  }

  json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  bool put(json value) {
    place(std::move(value));
    return true;
  }

  // Puts a value at the root, at the end of the open array or into the member named last, and
  // returns its address so that open can make it the current container.
  json* place(json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *member_ = std::move(value);
    return member_;
  }

  // Only containers count towards the depth: the 127th nested one is accepted and the 128th
  // refused.
  bool open(json container) {
    if (stack_.size() + 1 > max_json_depth) return refuse("nesting too deep");
    // The stored addresses stay valid because an outer container receives no new child while an
    // inner one is open, so its storage does not move.
    stack_.push_back(place(std::move(container)));
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  bool refuse(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  json root_;
  std::vector<json*> stack_;
  // Set by key and used by the very next value. It may be stale after a nested object closes, but
  // the next key sets it again before it is used.
  json* member_ = nullptr;
  std::string error_;
};

}  // namespace

Result<nlohmann::json> parse_strict_json(std::string_view text) noexcept {
  try {
    // nlohmann skips a leading byte-order mark silently; the protocol refuses it.
    if (text.starts_with("\xEF\xBB\xBF")) return fail("byte-order mark");
    // nlohmann's lexer takes a raw NUL byte for the end of input and would accept anything after
    // it; JSON has no place for that byte at all.
    if (text.find('\0') != std::string_view::npos) return fail("NUL byte");
    StrictBuilder builder;
    // The last two arguments demand that nothing but white space follows the value and that
    // comments are errors.
    const bool parsed = json::sax_parse(text, &builder, json::input_format_t::json, true, false);
    if (!parsed) return fail(builder.error().empty() ? "malformed JSON" : builder.error());
    return std::move(builder.root());
  } catch (const std::exception&) {
    return fail("malformed JSON");
  }
}

}  // namespace tavelo::automation_protocol
