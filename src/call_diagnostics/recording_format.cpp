/*
 * Builds the text lines of a recording: a header that ties it to its binding, build and schema,
 * and a line for each sample. Compact JSON escapes line breaks inside strings, so the newline
 * added at the end is the only one in a line.
 */
#include "call_diagnostics/recording_format.h"

#include "call_diagnostics/embedded_texts.h"

namespace tavelo::call_diagnostics {

std::string header_line(const Binding& binding, std::uint64_t observed_at_ms) {
  const Json line{{"binding", to_json(binding)},
                  {"build", std::string(application_version)},
                  {"observedAtMs", observed_at_ms},
                  {"schemaVersion", std::string(schema_version)}};
  return line.dump() + "\n";
}

std::string sample_line(const Sample& sample, std::uint64_t observed_at_ms) {
  const Json line{{"observedAtMs", observed_at_ms}, {"sample", to_json(sample)}};
  return line.dump() + "\n";
}

}  // namespace tavelo::call_diagnostics
