#pragma once

// The language the page's interface shows, as far as native code needs it: the shell's own
// dialogs speak it, and the web engine starts in it so that what the engine draws (validation
// bubbles, date and time fields) matches the page. Qt-free.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavelo::shell {

enum class InterfaceLanguage { german, english, spanish };

// Read as the front end reads its stored locale: trimmed and lower-cased, "en…" is English,
// "es…" Spanish, anything else German.
[[nodiscard]] InterfaceLanguage interface_language_from(std::string_view text);

// "de-DE", "en-US" or "es-ES".
[[nodiscard]] std::string_view language_tag(InterfaceLanguage language);

struct DialogButtonTexts {
  std::string_view ok;
  std::string_view cancel;
};
[[nodiscard]] DialogButtonTexts dialog_button_texts(InterfaceLanguage language);

// Where the language is kept: the application's data folder of `identifier`.
[[nodiscard]] std::filesystem::path interface_language_file(const std::string& identifier);

// The language the page last reported, kept for the next start; nullopt when none is stored.
[[nodiscard]] std::optional<InterfaceLanguage> read_interface_language(
    const std::filesystem::path& file);
// The stored language, German before the page ever said.
[[nodiscard]] InterfaceLanguage stored_interface_language(const std::string& identifier);
// Replaces the stored language; a failure leaves the earlier file and is otherwise ignored,
// as the page's own store ignores one.
void store_interface_language(const std::filesystem::path& file, InterfaceLanguage language);

}  // namespace tavelo::shell
