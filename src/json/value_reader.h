/*
 * Converts parsed JSON into typed C++ values, with failures returned as text rather than thrown.
 * `read<T>` picks the `FromJson` specialisation at compile time, and a type without one does not
 * compile. Lists and optionals delegate to their element's reader, while `RecordReader` fills a
 * record's fields one after another and hands over the record or the first error in `finish`.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::json {

// "integer `5`", "string \"x\"", "map": how a mismatch names the value it found.
std::string describe(const Json& value);

// The kind of value is wrong, as in "invalid type: map, expected a string".
inline Failure invalid_type(const Json& value, std::string_view expected) {
  return fail("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

// The kind is right but the value does not fit, as in "invalid value: integer `300`, expected u8".
inline Failure invalid_value(const Json& value, std::string_view expected) {
  return fail("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

// Reads a JSON value as T. Records specialise this next to their definition.
template <class T, class = void>
struct FromJson;

template <class T>
Result<T> read(const Json& value) {
  return FromJson<T>::read(value);
}

template <>
struct FromJson<std::string> {
  static Result<std::string> read(const Json& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    return value.get<std::string>();
  }
};

template <>
struct FromJson<bool> {
  static Result<bool> read(const Json& value) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    return value.get<bool>();
  }
};

template <>
struct FromJson<Json> {
  static Result<Json> read(const Json& value) { return value; }
};

std::string_view integer_name(bool is_signed, int bits);

// Integers refuse floats, negatives for unsigned types and values out of range.
template <class T>
struct FromJson<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Result<T> read(const Json& value) {
    // `digits` leaves out the sign bit: i8 has 7 and gains 1, u8 already has 8.
    const auto name = integer_name(std::is_signed_v<T>,
                                   std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0));
    // Must come first, since `is_number_integer` is also true for unsigned values:
    // 9223372036854775808 read as int64 would turn negative.
    if (value.is_number_unsigned()) {
      const auto v = value.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return invalid_value(value, name);
      }
      return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
      const auto v = value.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        // The sign test guards the cast: -1 becomes 18446744073709551615, which would pass as u64.
        if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
          return invalid_value(value, name);
        }
        return static_cast<T>(v);
      } else {
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) {
          return invalid_value(value, name);
        }
        return static_cast<T>(v);
      }
    }
    return invalid_type(value, name);
  }
};

template <>
struct FromJson<double> {
  static Result<double> read(const Json& value) {
    // Integers are accepted too, so 5 reads as 5.0; beyond 2^53 they may be rounded.
    if (!value.is_number()) return invalid_type(value, "f64");
    return value.get<double>();
  }
};

// Absent and null are the same: no value.
template <class T>
struct FromJson<std::optional<T>> {
  static Result<std::optional<T>> read(const Json& value) {
    if (value.is_null()) return std::optional<T>();
    auto inner = FromJson<T>::read(value);
    if (!inner) return inner.failure();
    return std::optional<T>(std::move(inner).value());
  }
};

template <class T>
struct FromJson<std::vector<T>> {
  static Result<std::vector<T>> read(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<T> items;
    items.reserve(value.size());
    for (const auto& element : value) {
      // One bad element fails the whole list; an empty array gives an empty vector.
      auto item = FromJson<T>::read(element);
      if (!item) return item.failure();
      items.push_back(std::move(item).value());
    }
    return items;
  }
};

// Reads the fields of one record; the first failure is kept and later reads are skipped.
// Keys the record does not declare are ignored.
class RecordReader {
 public:
  // Keeps a reference to `value`, which must outlive the reader.
  RecordReader(const Json& value, std::string_view record_name);

  // Null counts as present here: it goes to the reader for T, so a string field reports a type
  // error, not a missing field.
  template <class T>
  RecordReader& required(std::string_view key, T& out) {
    if (failed()) return *this;
    const Json* field = find(key);
    if (!field) {
      error_ = "missing field `" + std::string(key) + "`";
      return *this;
    }
    assign(*field, out);
    return *this;
  }

  // A missing key and null both leave `out` empty.
  template <class T>
  RecordReader& optional(std::string_view key, std::optional<T>& out) {
    if (failed()) return *this;
    const Json* field = find(key);
    if (!field) {
      // Clears a default that `out` may already hold.
      out.reset();
      return *this;
    }
    // T is deduced as the optional, whose reader turns null into empty.
    assign(*field, out);
    return *this;
  }

  [[nodiscard]] bool failed() const { return error_.has_value(); }

  template <class T>
  Result<T> finish(T value) {
    // Moves the error out, so call this once, after the last read.
    if (error_) return fail(std::move(*error_));
    return value;
  }

 private:
  const Json* find(std::string_view key) const;

  template <class T>
  void assign(const Json& field, T& out) {
    // `out` is written only on success and keeps its earlier value otherwise.
    auto read_value = FromJson<T>::read(field);
    if (!read_value) {
      error_ = std::move(read_value).error();
      return;
    }
    out = std::move(read_value).value();
  }

  const Json& value_;
  std::optional<std::string> error_;
};

}  // namespace tavelo::json
