#pragma once

namespace tavelo::auth {

// Recognised by value elsewhere (the status command answers signed-out for these two).
inline constexpr const char* kSessionExpiredText = "Die Tavelo-Sitzung ist abgelaufen.";
inline constexpr const char* kNoStoredSessionText = "Keine gespeicherte Tavelo-Sitzung vorhanden.";

// Why the keychain does not take the sign-in, as the window shows it: a full disk in these
// words, any other refusal as the prefix and the keychain's own description.
inline constexpr const char* kKeychainFullText =
    "Der Schlüsselbund kann die Anmeldung nicht speichern, weil sein Datenträger voll ist.";
inline constexpr const char* kKeychainRefusedPrefix =
    "Der Schlüsselbund kann die Anmeldung nicht speichern: ";

}  // namespace tavelo::auth
