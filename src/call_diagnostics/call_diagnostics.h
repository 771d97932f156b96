#pragma once

namespace tavelo::call_diagnostics {

// The opt-in call-diagnostics recorder; off unless a diagnostics directory is configured.
class CallDiagnostics {
 public:
  static CallDiagnostics from_environment() { return CallDiagnostics(); }
};

}  // namespace tavelo::call_diagnostics
