/*
 * Turns JSON text into an ordered document through the parser's event interface, refusing input as
 * soon as an event breaks a rule. Each open object or array has a frame on a stack; a finished
 * value moves into the frame below it, and the outermost one becomes the root. A handler that
 * returns false stops the parse, and its stored reason becomes the failure text.
 */
#include "json/strict_parse.h"

#include <set>
#include <string>
#include <vector>

namespace tavelo::json {

namespace {

// Builds the document from parser events so every key of every object can be checked.
class StrictBuilder final : public nlohmann::json_sax<OrderedJson> {
 public:
  explicit StrictBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() override { return put(OrderedJson(nullptr)); }
  bool boolean(bool value) override { return put(OrderedJson(value)); }
  bool number_integer(number_integer_t value) override { return put(OrderedJson(value)); }
  bool number_unsigned(number_unsigned_t value) override { return put(OrderedJson(value)); }
  bool number_float(number_float_t value, const string_t&) override {
    return put(OrderedJson(value));
  }
  bool string(string_t& value) override { return put(OrderedJson(std::move(value))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(OrderedJson::object()); }
  bool key(string_t& key) override {
    auto& frame = stack_.back();
    // Keys are compared per object, so {"a":{"a":1}} passes while {"a":1,"a":2} is refused.
    if (!frame.keys.insert(key).second) return refuse("duplicate key \"" + key + "\"");
    frame.pending_key = std::move(key);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(OrderedJson::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) override {
    // A reason already stored by `refuse` is kept.
    if (error_.empty()) {
      error_ = "invalid JSON at byte " + std::to_string(position) + ": " + error.what();
    }
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }
  OrderedJson take() { return std::move(root_); }

 private:
  struct Frame {
    OrderedJson value;
    std::set<std::string> keys;
    std::string pending_key;
  };

  bool refuse(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  bool put(OrderedJson value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    auto& frame = stack_.back();
    if (frame.value.is_object()) {
      frame.value.emplace(std::move(frame.pending_key), std::move(value));
    } else {
      frame.value.push_back(std::move(value));
    }
    return true;
  }

  bool open(OrderedJson container) {
    // With a limit of 2, [[1]] passes and [[[1]]] is refused; a limit of 0 still allows a lone
    // scalar.
    if (stack_.size() >= max_depth_) return refuse("nesting deeper than the limit");
    stack_.push_back(Frame{std::move(container), {}, {}});
    return true;
  }

  bool close() {
    // The value must leave the frame before the pop destroys it, and the pop must precede `put`,
    // which then sees the parent on top.
    OrderedJson done = std::move(stack_.back().value);
    stack_.pop_back();
    return put(std::move(done));
  }

  std::size_t max_depth_;
  std::vector<Frame> stack_;
  OrderedJson root_;
  std::string error_;
};

}  // namespace

Result<OrderedJson> parse_strict(std::string_view text, StrictOptions options) {
  // The parser would silently skip this mark, so it is checked first; the casts matter where char
  // is signed.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    return fail("a byte-order mark is not allowed");
  }
  StrictBuilder builder(options.max_depth);
  // The final true makes trailing content an error.
  const bool ok =
      OrderedJson::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true);
  if (!ok) return fail(builder.error().empty() ? "invalid JSON" : builder.error());
  return builder.take();
}

}  // namespace tavelo::json
