/*
 * Converts capabilities to and from their names, singly and as JSON lists. The words come from
 * EnumWords, so writing and reading share one table.
 */
#include "tavelo/automation_protocol/capability.h"

#include "enum_words.h"

namespace tavelo::automation_protocol {

// Ties the public count to the word table; a new capability changes both.
static_assert(EnumWords<Capability>::words.size() == capability_count);

std::string_view capability_name(Capability capability) noexcept { return word_of(capability); }

std::optional<Capability> capability_from_name(std::string_view name) noexcept {
  return from_word<Capability>(name);
}

nlohmann::json serialize(Capability capability) {
  return nlohmann::json(std::string(capability_name(capability)));
}

nlohmann::json serialize(std::span<const Capability> capabilities) {
  nlohmann::json list = nlohmann::json::array();
  for (const Capability capability : capabilities) list.push_back(serialize(capability));
  return list;
}

// One bad element refuses the whole list: "filesRead" twice gives two entries, but "filesRead"
// with "FilesRead" fails. An empty array succeeds with an empty list.
Result<std::vector<Capability>> read_capabilities(const nlohmann::json& value) noexcept {
  try {
    if (!value.is_array()) return fail("capability list is not an array");
    std::vector<Capability> list;
    list.reserve(value.size());
    for (const nlohmann::json& element : value) {
      if (!element.is_string()) return fail("capability is not a string");
      // get_ref throws on a non-string, hence the type test before it.
      const auto capability = capability_from_name(element.get_ref<const std::string&>());
      if (!capability) return fail("unknown capability");
      list.push_back(*capability);
    }
    return list;
  } catch (const std::exception&) {
    return fail("capability list could not be read");
  }
}

}  // namespace tavelo::automation_protocol
