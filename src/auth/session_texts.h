#pragma once

namespace tavelo::auth {

// Recognised by value elsewhere (the status command answers signed-out for these two).
inline constexpr const char* kSessionExpiredText = "Die Tavelo-Sitzung ist abgelaufen.";
inline constexpr const char* kNoStoredSessionText = "Keine gespeicherte Tavelo-Sitzung vorhanden.";

}  // namespace tavelo::auth
