/*
 * Checks minisign signatures and installs signed update packages. The first tests sign bytes with
 * a freshly made key and pass key and signature, each the Base64 of a whole minisign text file, to
 * the parser and the verifier. The fixture tests go on to install_verified_update, which checks
 * signature, release comment and program format before it replaces a program in a directory made
 * for that test. Refused installs are judged by their error text and by a directory that still
 * holds just the old program. The last test repeats the path with the minisign command line tool.
 */
#include "distribution/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "distribution/release_identity.h"
#include "distribution/update_install.h"
#include "support/release_signer.h"

namespace tavelo::distribution {
namespace {

using testing::base64;
using testing::file_text;
using testing::program_package;
using testing::TestSigner;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The offered release and the comment that names it belong together: an install passes only if the
// signed comment carries the same program, version, target and architecture. Changing a value here
// without changing the text below makes the install tests fail with the wrong-release error.
const ReleaseIdentity kOffered{"tavelo-desktop", "0.1.200", "linux", "x86_64"};
const std::string kOfferedComment =
    "program:tavelo-desktop version:0.1.200 target:linux arch:x86_64";

// Decodes a signature file, lets `edit` change its text, encodes it again.
std::string tampered(const std::string& signature, const std::function<void(std::string&)>& edit) {
  // Base64 turns four characters into at most three bytes, so a buffer of the encoded size is
  // large enough. The real length comes back separately and cuts off the unused tail before the
  // text is edited.
  std::vector<std::uint8_t> raw(signature.size());
  std::size_t length = 0;
  sodium_base642bin(raw.data(), raw.size(), signature.data(), signature.size(), nullptr, &length,
                    nullptr, sodium_base64_VARIANT_ORIGINAL);
  std::string text(raw.begin(), raw.begin() + static_cast<long>(length));
  edit(text);
  return base64(text);
}

// The flag passed to sign is the only difference between the two calls, so one parsed key has to
// serve both signature forms.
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
  // The parsed key belongs to signer, so a signature by stranger is well formed but made with a
  // key that verify_minisign was not given.
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto package = bytes_of("the new program");
  const auto good = signer.sign(package);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
    std::string signature;
  };
  // Each row departs from the good pair in one respect. The edit lambdas rely on the text they
  // look for: if the signer's default comment no longer held "timestamp", find would return npos
  // and replace would throw, which fails the test instead of passing an unchanged signature.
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
  // The Base64 wrapping and the comment line are fine here, but the key line decodes to two bytes,
  // while a minisign public key needs 42: two for the algorithm, eight for the key id and 32 for
  // the key itself.
  EXPECT_FALSE(parse_minisign_public_key(base64("untrusted comment: x\nRWQ=\n")).ok());
}

class InstallUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run at the same time out of each other's
    // directory. The name can still recur once a process id is reused, so leftovers are removed
    // before the directory is created; the tests that count its entries depend on an empty start.
    dir_ = std::filesystem::temp_directory_path() /
           ("tavelo-update-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    program_ = dir_ / "tavelo-desktop";
    std::ofstream(program_) << "old program";
  }
  // Runs after a failed ASSERT too, since that only leaves the test body, so a failing test also
  // removes its directory.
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
  const auto package = program_package("new program");
  auto installed = install_verified_update(*key, signer.sign(package, true, kOfferedComment),
                                           package, kOffered, program_);
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(program_text(), std::string(package.begin(), package.end()));
  // The old program was created through a plain stream, which sets no execute bit. Mode 0755 can
  // therefore only come from the install. The mask drops the file type bits that st_mode also
  // carries.
  struct stat info {};
  ASSERT_EQ(::stat(program_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // One entry means the program alone: a staging file left beside it would make the count two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(InstallUpdate, APlantedStagingLinkIsNotWrittenThroughAndInstallsDoNotShareAFile) {
  TestSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "untouched";
  // The link sits at the program's name plus ".update" and leads to the victim. An install that
  // opened this predictable name for writing would overwrite the victim through it.
  std::filesystem::create_symlink(victim, program_.string() + ".update");

  // One MiB of a single letter per package makes the two writes likely to overlap and makes any
  // mix of them visible in the final comparison.
  const auto first = program_package(std::string(1 << 20, 'a'));
  const auto second = program_package(std::string(1 << 20, 'b'));
  const auto first_signature = signer.sign(first, true, kOfferedComment);
  const auto second_signature = signer.sign(second, true, kOfferedComment);
  // Each thread writes only its own element, and both are joined before the results are read, so
  // no lock is needed. The key, packages and signatures are shared but only read.
  Result<void> results[2];
  std::thread a([&] {
    results[0] = install_verified_update(*key, first_signature, first, kOffered, program_);
  });
  std::thread b([&] {
    results[1] = install_verified_update(*key, second_signature, second, kOffered, program_);
  });
  a.join();
  b.join();
  ASSERT_TRUE(results[0].ok()) << results[0].error();
  ASSERT_TRUE(results[1].ok()) << results[1].error();
  // One package whole, never a mix of both.
  const std::string text = program_text();
  EXPECT_TRUE(text == std::string(first.begin(), first.end()) ||
              text == std::string(second.begin(), second.end()));
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "untouched");
  // The program, the victim and the planted link: no staging file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 3);
}

TEST_F(InstallUpdate, APackageWithABadSignatureIsRefusedAndNothingIsWritten) {
  TestSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto signed_package = program_package("new program");
  const auto delivered = program_package("evil program");
  // The signature is genuine but covers other bytes than those delivered. Both packages come from
  // program_package and the comment names the offered release, so the signature is the one thing
  // that can refuse this install.
  auto installed = install_verified_update(*key, signer.sign(signed_package, true, kOfferedComment),
                                           delivered, kOffered, program_);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "The update's signature does not match its content.");
  EXPECT_EQ(program_text(), "old program");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

// Every package ever signed with the key verifies; only the trusted comment and the bytes say
// whether it is the release offered, for this platform and machine.
TEST_F(InstallUpdate, ASignedPackageOfAnotherReleaseOrPlatformIsRefusedAndNothingIsWritten) {
  TestSigner signer;
  auto key = parse_minisign_public_key(signer.public_key_file());
  ASSERT_TRUE(key.ok());
  const auto program = program_package("new program");
  auto other_machine = program;
  // XOR with a nonzero value changes the byte whatever it was, so the machine differs from the
  // original on any build host. The class below is switched between 1 and 2, the two values ELF
  // defines for 32 and 64 bits, so it stays a valid class but the wrong one.
  other_machine[18] ^= 0x7f;  // e_machine
  auto other_class = program;
  other_class[4] = other_class[4] == 2 ? 1 : 2;  // EI_CLASS
  struct Case {
    const char* what;
    std::vector<std::uint8_t> package;
    std::string comment;
    const char* error;
  };
  const char* release = "The update package was signed for another release than the one offered.";
  const char* format = "The update package is not a program for this machine.";
  // The first six rows keep a good program and vary the comment, the others keep the good comment
  // and vary the bytes. The shortened header holds bytes 0 to 19, so class and machine are still
  // present and only the missing rest can give it away.
  const Case cases[] = {
      {"an older release under a newer entry", program,
       "program:tavelo-desktop version:0.1.50 target:linux arch:x86_64", release},
      {"another platform's release", program,
       "program:tavelo-desktop version:0.1.200 target:windows arch:x86_64", release},
      {"another architecture's release", program,
       "program:tavelo-desktop version:0.1.200 target:linux arch:aarch64", release},
      {"another program's release", program,
       "program:other-tool version:0.1.200 target:linux arch:x86_64", release},
      {"a signature naming no release", program, "timestamp:1700000000", release},
      {"a comment with more after the release", program, kOfferedComment + " file:x", release},
      {"a Windows program", bytes_of("MZ\x90 a Windows program"), kOfferedComment, format},
      {"an ELF program of another machine", other_machine, kOfferedComment, format},
      {"an ELF program of another class", other_class, kOfferedComment, format},
      {"a header cut short", std::vector<std::uint8_t>(program.begin(), program.begin() + 20),
       kOfferedComment, format},
      {"a script", bytes_of("#!/bin/sh\nexit 0\n"), kOfferedComment, format},
  };
  // Every package is signed with the accepted key and its own comment, so the signature check
  // passes and the refusal has to come from the later checks. The error text tells which of the
  // two it was.
  for (const auto& c : cases) {
    auto installed = install_verified_update(*key, signer.sign(c.package, true, c.comment),
                                             c.package, kOffered, program_);
    ASSERT_FALSE(installed.ok()) << c.what;
    EXPECT_EQ(installed.error(), c.error) << c.what;
    EXPECT_EQ(program_text(), "old program") << c.what;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << c.what;
  }
}

TEST_F(InstallUpdate, AStagingFileOfAnInstallCutShortIsRemovedAndNothingElse) {
  // A staging name is the program's file name, ".update-" and six characters. Ab3xY9 fits, while
  // toolong1 has eight, so that file has to stay.
  const auto stale = dir_ / "tavelo-desktop.update-Ab3xY9";
  std::ofstream(stale) << "half a program";
  const auto victim = dir_ / "victim";
  std::ofstream(victim) << "untouched";
  const std::filesystem::path kept[] = {
      dir_ / "tavelo-desktop.update-toolong1",  // not a staging name
      dir_ / "tavelo-desktop.update",
      dir_ / "other.update-Ab3xY9",
  };
  for (const auto& path : kept) std::ofstream(path) << "keep";
  // This name does fit the pattern, but the entry is a symbolic link. It has to survive, and so
  // does the file it leads to.
  const auto link = dir_ / "tavelo-desktop.update-Lnk123";
  std::filesystem::create_symlink(victim, link);

  remove_stale_staging(program_);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_EQ(program_text(), "old program");
  EXPECT_EQ(file_text(victim), "untouched");
  for (const auto& path : kept) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Signatures as the deployment makes them: by the minisign tool itself, prehashed (its default)
// and legacy, the trusted comment given with -t.
TEST_F(InstallUpdate, APackageSignedByTheMinisignToolVerifiesAndInstalls) {
  // The shell returns nonzero when it can't find the tool. The test is then skipped, so a machine
  // without minisign doesn't report a failure.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "minisign is not installed";
  }
  const auto keys = dir_ / "keys";
  std::filesystem::create_directories(keys);
  const auto package_path = keys / "package";
  const auto package = program_package("new program");
  std::ofstream(package_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(package.data()), static_cast<long>(package.size()));
  // Opens a single quote that each use has to close: k + "pub'" becomes '<dir>/keys/pub'. The
  // quotes keep a directory name with spaces in one shell argument.
  const std::string k = "'" + keys.string() + "/";
  // -W makes a key without a password, and the empty standard input keeps the tool from waiting
  // for an answer nobody will type.
  ASSERT_EQ(std::system(
                ("minisign -G -W -p " + k + "pub' -s " + k + "sec' </dev/null >/dev/null").c_str()),
            0);
  // The tool writes plain text, whereas the parser expects the whole file in Base64, so the test
  // adds that layer here and for the signature.
  auto key = parse_minisign_public_key(base64(file_text(keys / "pub")));
  ASSERT_TRUE(key.ok()) << key.error();
  // The second value starts with a space because it is pasted straight after "-S". Both rounds use
  // one signature path, so the file has to be read again after each signing.
  for (const char* legacy : {"", " -l"}) {
    const auto signature = keys / "package.minisig";
    ASSERT_EQ(std::system(("minisign -S" + std::string(legacy) + " -s " + k + "sec' -m " + k +
                           "package' -x " + k + "package.minisig' -t '" + kOfferedComment +
                           "' </dev/null >/dev/null")
                              .c_str()),
              0);
    const std::string signature_file = base64(file_text(signature));
    auto verified = verify_minisign(*key, package, signature_file);
    ASSERT_TRUE(verified.ok()) << legacy << verified.error();
    EXPECT_EQ(*verified, kOfferedComment) << legacy;
    EXPECT_FALSE(verify_minisign(*key, program_package("new program!"), signature_file).ok());
    auto installed = install_verified_update(*key, signature_file, package, kOffered, program_);
    ASSERT_TRUE(installed.ok()) << legacy << installed.error();
    EXPECT_EQ(program_text(), std::string(package.begin(), package.end()));
    // Puts the old content back, so that the second round can't pass on the program the first one
    // installed.
    std::ofstream(program_) << "old program";
  }
}

}  // namespace
}  // namespace tavelo::distribution
