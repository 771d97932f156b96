/*
 * Parses answer bodies into JSON values with a bound on nesting. read_answer() has ill-formed
 * UTF-8 replaced first, then parse_bounded() runs the parser's events through BoundedBuilder,
 * which counts open levels and hands accepted events to nlohmann's builder. A refused event stops
 * the parse, and the reason recorded there becomes part of the failure text.
 */
#include "json/service_answer.h"

#include <string>

#include "desktop_lifecycle/utf8.h"

namespace tavelo::json {

namespace {

// nlohmann's own document builder, refusing to open a level past the bound: its parser keeps
// no recursion, but writing or walking such a value later would recurse once per level.
class BoundedBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // dom_ writes into root by reference, so root must outlive this object; false keeps it from
  // throwing on parse errors.
  explicit BoundedBuilder(Json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(string_t& value) { return dom_.string(value); }
  bool binary(binary_t& value) { return dom_.binary(value); }
  bool start_object(std::size_t size) { return open() && dom_.start_object(size); }
  bool key(string_t& value) { return dom_.key(value); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return open() && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (error_.empty()) error_ = error.what();
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  bool open() {
    // Counts levels open at the same time: [[1],[2]] peaks at 2, since each closing bracket takes
    // one off. On refusal the callers' && keeps the event from dom_.
    if (++depth_ <= kMaxAnswerDepth) return true;
    error_ = "it nests deeper than " + std::to_string(kMaxAnswerDepth) + " levels";
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t depth_ = 0;
  std::string error_;
};

Result<Json> parse_bounded(std::string_view text) {
  Json root;
  BoundedBuilder builder(root);
  // The final true makes the parse strict: text after the first complete value, as in "{} x", is a
  // failure.
  if (!Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true)) {
    const std::string& why = builder.error();
    return fail(std::string(kUnreadableAnswer) + ": " + (why.empty() ? "it is not JSON" : why));
  }
  return root;
}

}  // namespace

Result<Json> read_answer(std::string_view body) {
  if (desktop_lifecycle::is_valid_utf8(body)) return parse_bounded(body);
  return parse_bounded(desktop_lifecycle::replace_ill_formed_utf8(body));
}

// An unreadable body and a literal null both come back as a null value, so callers cannot tell
// them apart.
Json read_error_answer(std::string_view body) {
  auto read = read_answer(body);
  return read ? std::move(read).value() : Json();
}

}  // namespace tavelo::json
