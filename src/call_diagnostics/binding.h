#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/json.h"

namespace tavelo::call_diagnostics {

// The harness's "binding.json": which run this recording belongs to and until when.
struct Binding {
  std::string execution_id;         // executionId
  std::string case_id;              // caseId
  std::string source_commit;        // sourceCommit
  std::uint64_t expires_at_ms = 0;  // expiresAtMs
};

// One JSON object with exactly the four keys, each once, or an array of the four values in
// order; white space may surround it, nothing else may follow.
[[nodiscard]] Result<Binding> read_binding(std::string_view text);

// The identifiers' character rules, and an expiry after `now_ms` and at most 15 minutes away.
[[nodiscard]] bool valid_binding(const Binding& binding, std::uint64_t now_ms);

// The binding as the header line holds it.
[[nodiscard]] Json to_json(const Binding& binding);

}  // namespace tavelo::call_diagnostics
