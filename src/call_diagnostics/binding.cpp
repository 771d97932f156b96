/*
 * Reads, validates and writes back the small record that ties a recording to one run. read_binding
 * checks only the JSON shape and field types; valid_binding must follow to check the characters,
 * lengths and expiry. Keeping them apart lets the caller supply the clock.
 */
#include "call_diagnostics/binding.h"

#include <algorithm>
#include <array>

#include "json/strict_parse.h"

namespace tavelo::call_diagnostics {

namespace {

// The order matters: it is the order of the array form, and from_values uses the indexes to name
// the field in its errors.
constexpr std::array<std::string_view, 4> kKeys{"executionId", "caseId", "sourceCommit",
                                                "expiresAtMs"};
constexpr std::uint64_t kLongestRunMs = 900'000;

Result<std::string> text_field(const OrderedJson& value, std::string_view key) {
  if (!value.is_string()) return fail("`" + std::string(key) + "` must be a string");
  return value.get<std::string>();
}

// Checks run in key order and the first failure is returned; the binding is filled only after all
// four have passed.
Result<Binding> from_values(const OrderedJson& execution, const OrderedJson& case_id,
                            const OrderedJson& commit, const OrderedJson& expires) {
  Binding binding;
  auto a = text_field(execution, kKeys[0]);
  if (!a) return a.failure();
  auto b = text_field(case_id, kKeys[1]);
  if (!b) return b.failure();
  auto c = text_field(commit, kKeys[2]);
  if (!c) return c.failure();
  // Negative numbers, fractions and numbers in quotes are refused here, so the conversion below
  // can't change the value.
  if (!expires.is_number_unsigned()) return fail("`expiresAtMs` must be an unsigned integer");
  binding.execution_id = std::move(a).value();
  binding.case_id = std::move(b).value();
  binding.source_commit = std::move(c).value();
  binding.expires_at_ms = expires.get<std::uint64_t>();
  return binding;
}

// Both length limits are inclusive, and the length is tested before the characters are scanned.
bool all_of(std::string_view text, std::size_t min, std::size_t max, auto allowed) {
  return text.size() >= min && text.size() <= max && std::all_of(text.begin(), text.end(), allowed);
}

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Result<Binding> read_binding(std::string_view text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return parsed.failure();
  const OrderedJson& value = *parsed;
  if (value.is_array()) {
    if (value.size() != kKeys.size()) return fail("a binding array has exactly four values");
    return from_values(value[0], value[1], value[2], value[3]);
  }
  if (!value.is_object()) return fail("a binding is an object");
  // This loop refuses extra keys and the next one missing keys; together they allow exactly the
  // four names, in whatever order they appear.
  for (const auto& [key, field] : value.items()) {
    if (std::find(kKeys.begin(), kKeys.end(), key) == kKeys.end()) {
      return fail("unknown field `" + key + "`");
    }
  }
  for (const auto key : kKeys) {
    if (!value.contains(key)) return fail("missing field `" + std::string(key) + "`");
  }
  return from_values(value.at(kKeys[0]), value.at(kKeys[1]), value.at(kKeys[2]),
                     value.at(kKeys[3]));
}

bool valid_binding(const Binding& binding, std::uint64_t now_ms) {
  // The expiry must be later than now before the subtraction, which would wrap otherwise. At
  // now_ms 1000000, an expiry of 1900000 passes, while 1000000 and 1900001 don't.
  return all_of(binding.execution_id, 1, 80, [](char c) { return is_alnum(c) || c == '-'; }) &&
         all_of(binding.case_id, 1, 120,
                [](char c) { return is_alnum(c) || c == '-' || c == '.'; }) &&
         all_of(binding.source_commit, 40, 40, is_hex) && binding.expires_at_ms > now_ms &&
         binding.expires_at_ms - now_ms <= kLongestRunMs;
}

Json to_json(const Binding& binding) {
  return Json{{"executionId", binding.execution_id},
              {"caseId", binding.case_id},
              {"sourceCommit", binding.source_commit},
              {"expiresAtMs", binding.expires_at_ms}};
}

}  // namespace tavelo::call_diagnostics
