#include "distribution/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "distribution/update_install.h"

namespace tavelo::distribution {
namespace {

std::string base64(const std::uint8_t* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
std::string base64(std::string_view text) {
  return base64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// A signing key made for the test, writing public keys and signatures as minisign does.
struct TestSigner {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::array<std::uint8_t, 8> key_id{};

  TestSigner() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key.data(), secret_key.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  [[nodiscard]] std::string public_key_file() const {
    std::vector<std::uint8_t> line = {'E', 'd'};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), public_key.begin(), public_key.end());
    return base64("untrusted comment: minisign public key\n" + base64(line.data(), line.size()) +
                  "\n");
  }

  // `prehashed` signs the BLAKE2b-512 digest ("ED"), as current minisign does by default.
  [[nodiscard]] std::string sign(std::span<const std::uint8_t> data, bool prehashed = true,
                                 const std::string& trusted = "timestamp:1700000000") const {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    if (prehashed) {
      std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(),
                           secret_key.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key.data());
    }
    std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), signature.begin(), signature.end());
    std::vector<std::uint8_t> covered(signature.begin(), signature.end());
    covered.insert(covered.end(), trusted.begin(), trusted.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, covered.data(), covered.size(), secret_key.data());
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64(line.data(), line.size()) + "\ntrusted comment: " + trusted + "\n" +
                  base64(global.data(), global.size()) + "\n");
  }
};

// Decodes a signature file, lets `edit` change its text, encodes it again.
std::string tampered(const std::string& signature, const std::function<void(std::string&)>& edit) {
  std::vector<std::uint8_t> raw(signature.size());
  std::size_t length = 0;
  sodium_base642bin(raw.data(), raw.size(), signature.data(), signature.size(), nullptr, &length,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  std::string text(raw.begin(), raw.begin() + static_cast<long>(length));
  edit(text);
  return base64(text);
}

TEST(Minisign, ASignatureOfTheKeyVerifiesInBothAlgorithms) {
  TestSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok()) << key.error();
  const auto package = bytes_of("the new program");
  EXPECT_TRUE(verify_minisign(*key, package, signer.sign(package, true)).ok());
  EXPECT_TRUE(verify_minisign(*key, package, signer.sign(package, false)).ok());
}

TEST(Minisign, ABadSignatureIsRefused) {
  TestSigner signer;
  TestSigner stranger;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto package = bytes_of("the new program");
  const auto good = signer.sign(package);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::string signature;
  };
  const Case cases[] = {
      {"changed content", bytes_of("the new program!"), good},
      {"another key", package, stranger.sign(package)},
      {"a swapped trusted comment", package,
       tampered(good, [](std::string& t) { t.replace(t.find("timestamp"), 9, "Timestamp"); })},
      {"no global signature", package,
       tampered(good, [](std::string& t) { t.resize(t.find("trusted comment")); })},
      {"not Base64", package, "%%%"},
      {"an empty signature", package, ""},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(verify_minisign(*key, c.data, c.signature).ok()) << c.what;
  }
}

TEST(Minisign, TheConfiguredPublicKeyIsAMinisignKey) {
  // The compiled-in default of the deployment settings.
  const char* configured =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgODIyRDg1MEMzMjg3QTNFRQpSV1R1bzRjeURJVXRn"
      "aWNpbStQTXJ5emVERDUyaWNIVTA5aHVWR3FQWHJkZXJwNkY4Zys3ZlIyUgo=";
  EXPECT_TRUE(parse_minisign_public_key(configured).ok());
  EXPECT_FALSE(parse_minisign_public_key(base64("untrusted comment: x\nRWQ=\n")).ok());
}

class InstallUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tavelo-update-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    program_ = dir_ / "tavelo-desktop";
    std::ofstream(program_) << "old program";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  [[nodiscard]] std::string program_text() const {
    std::ifstream in(program_);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path dir_;
  std::filesystem::path program_;
};

TEST_F(InstallUpdate, AVerifiedPackageReplacesTheProgramAsAnExecutable) {
  TestSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto package = bytes_of("new program");
  auto installed = install_verified_update(*key, signer.sign(package), package, program_);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(program_text(), "new program");
  struct stat info {};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(InstallUpdate, APlantedStagingLinkIsNotWrittenThroughAndInstallsDoNotShareAFile) {
  TestSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "untouched";
  std::filesystem::create_symlink(victim, program_.string() + ".update");

  const auto first = bytes_of(std::string(1 << 20, 'a'));
  const auto second = bytes_of(std::string(1 << 20, 'b'));
  const auto first_signature = signer.sign(first);
  const auto second_signature = signer.sign(second);
  Result<void> results[2];
  std::thread a(
      [&] { results[0] = install_verified_update(*key, first_signature, first, program_); });
  std::thread b(
      [&] { results[1] = install_verified_update(*key, second_signature, second, program_); });
  a.join();
  b.join();
  ASSERT_TRUE(results[0].ok()) << results[0].error();
  ASSERT_TRUE(results[1].ok()) << results[1].error();
  // One package whole, never a mix of both.
  const std::string text = program_text();
  EXPECT_TRUE(text == std::string(1 << 20, 'a') || text == std::string(1 << 20, 'b'));
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");
  // The program, the victim and the planted link: no staging file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3);
}

TEST_F(InstallUpdate, APackageWithABadSignatureIsRefusedAndNothingIsWritten) {
  TestSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto signed_package = bytes_of("new program");
  const auto delivered = bytes_of("evil program");
  auto installed = install_verified_update(*key, signer.sign(signed_package), delivered, program_);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "The update's signature does not match its content.");
  EXPECT_EQ(program_text(), "old program");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

}  // namespace
}  // namespace tavelo::distribution
