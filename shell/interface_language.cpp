#include "interface_language.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "xdg_paths.h"

namespace tavelo::shell {
namespace {

// A stored tag and its newline, with room to spare; a longer file is not ours.
constexpr ssize_t kMaxStoredBytes = 64;

}  // namespace

InterfaceLanguage interface_language_from(std::string_view text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  std::string lowered(text.substr(0, 2));
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lowered == "en") return InterfaceLanguage::english;
  if (lowered == "es") return InterfaceLanguage::spanish;
  return InterfaceLanguage::german;
}

std::string_view language_tag(InterfaceLanguage language) {
  switch (language) {
    case InterfaceLanguage::english:
      return "en-US";
    case InterfaceLanguage::spanish:
      return "es-ES";
    case InterfaceLanguage::german:
      break;
  }
  return "de-DE";
}

DialogButtonTexts dialog_button_texts(InterfaceLanguage language) {
  switch (language) {
    case InterfaceLanguage::english:
      return {"OK", "Cancel"};
    case InterfaceLanguage::spanish:
      return {"Aceptar", "Cancelar"};
    case InterfaceLanguage::german:
      break;
  }
  return {"OK", "Abbrechen"};
}

std::filesystem::path interface_language_file(const std::string& identifier) {
  return platform::xdg_data_home() / identifier / "interface-language";
}

std::optional<InterfaceLanguage> read_interface_language(const std::filesystem::path& file) {
  // Read at every start: a FIFO must not block it and a huge file must not slow it, so only a
  // regular file of a tag's size counts. Opened without blocking, since opening a FIFO waits
  // for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::array<char, kMaxStoredBytes + 1> bytes{};
  ssize_t length = -1;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxStoredBytes) {
    do {
      length = ::read(fd, bytes.data(), bytes.size());
    } while (length < 0 && errno == EINTR);
  }
  ::close(fd);
  // A file that grew past the bound since fstat is as oversized as one that was.
  if (length <= 0 || length > kMaxStoredBytes) return std::nullopt;
  std::string_view text(bytes.data(), static_cast<std::size_t>(length));
  return interface_language_from(text.substr(0, text.find('\n')));
}

InterfaceLanguage stored_interface_language(const std::string& identifier) {
  return read_interface_language(interface_language_file(identifier))
      .value_or(InterfaceLanguage::german);
}

void store_interface_language(const std::filesystem::path& file, InterfaceLanguage language) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  // Written beside and renamed over, so a reader never sees half a file.
  auto temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << language_tag(language) << '\n';
    if (!out.flush()) {
      std::filesystem::remove(temporary, ec);
      return;
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace tavelo::shell
