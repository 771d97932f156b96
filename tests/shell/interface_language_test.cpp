// The stored interface language, read at every start: only a small regular file counts.
#include "interface_language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tavelo::shell {
namespace {

TEST(InterfaceLanguage, AStoredLanguageIsReadBackAndAMissingOneIsNone) {
  testing::TempDir dir{"tavelo-language-"};
  const auto file = dir / "app" / "interface-language";
  EXPECT_EQ(read_interface_language(file), std::nullopt);
  store_interface_language(file, InterfaceLanguage::spanish);
  EXPECT_EQ(read_interface_language(file), InterfaceLanguage::spanish);
  testing::write_text(file, " EN-gb");
  EXPECT_EQ(read_interface_language(file), InterfaceLanguage::english);
}

// Neither blocks the start: a FIFO without a writer, a folder, a file far larger than a tag.
TEST(InterfaceLanguage, AnythingButASmallRegularFileIsNoStoredLanguage) {
  testing::TempDir dir{"tavelo-language-"};
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = dir / "folder";
  std::filesystem::create_directory(folder);
  const auto oversized = dir / "oversized";
  testing::write_text(oversized, "en" + std::string(1 << 20, 'x'));
  for (const auto& file : {fifo, folder, oversized}) {
    EXPECT_EQ(read_interface_language(file), std::nullopt) << file;
  }
  // The next store replaces what stood there.
  store_interface_language(fifo, InterfaceLanguage::english);
  EXPECT_EQ(read_interface_language(fifo), InterfaceLanguage::english);
}

}  // namespace
}  // namespace tavelo::shell
