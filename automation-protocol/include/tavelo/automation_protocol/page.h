#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavelo::automation_protocol {

// One page of a listing; `paged` decides which limits and cursors are sent.
struct Page {
  std::uint16_t limit = 0;
  std::optional<std::string> cursor;

  bool operator==(const Page&) const = default;
};

}  // namespace tavelo::automation_protocol
