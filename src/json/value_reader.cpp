/*
 * Produces the wording of read failures and the non-template half of `RecordReader`: a mismatch is
 * described by kind and, for scalars, by value, and a record that is not an object fails from
 * construction.
 */
#include "json/value_reader.h"

namespace tavelo::json {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // `dump` supplies the quotes and escapes.
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string_view integer_name(bool is_signed, int bits) {
  switch (bits) {
    case 8:
      return is_signed ? "i8" : "u8";
    case 16:
      return is_signed ? "i16" : "u16";
    case 32:
      return is_signed ? "i32" : "u32";
    // A width other than 8, 16 or 32 is named as 64 bits.
    default:
      return is_signed ? "i64" : "u64";
  }
}

RecordReader::RecordReader(const Json& value, std::string_view record_name) : value_(value) {
  // Storing the error here makes later reads skip, so `find` runs only on objects.
  if (!value_.is_object())
    error_ = invalid_type(value_, "struct " + std::string(record_name)).message;
}

const Json* RecordReader::find(std::string_view key) const {
  auto it = value_.find(key);
  return it == value_.end() ? nullptr : &*it;
}

}  // namespace tavelo::json
