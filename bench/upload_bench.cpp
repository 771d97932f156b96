// Hashing a picked file against sha256sum on the same file, and resident memory while that
// file goes up to the local HTTPS fixture through the presigned PUT path.
//
//   upload_bench [--size=BYTES[K|M|G]] [--runs=N]
//
// Prints figures only; exits non-zero when hashing or the upload itself fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "async/runtime.h"
#include "http/client.h"
#include "rss_sampler.h"
#include "support/https_fixture.h"
#include "support/run_task.h"
#include "uploads/file_metadata.h"
#include "uploads/pending_upload_store.h"
#include "uploads/presigned_upload.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the child
// runs with our own environment.
extern char** environ;

namespace {

using namespace tavelo;
using Seconds = std::chrono::duration<double>;
using SteadyClock = std::chrono::steady_clock;

// Names both the fixture's host and the host in the request URL of upload_to_fixture, so the two
// uses have to stay equal.
constexpr const char* kBucketHost = "tavelo-channel-media.s3.eu-central-1.amazonaws.com";
// Memory and file sizes are printed in binary units, while mb_per_second divides by 1e6.
constexpr double kMiB = 1024.0 * 1024.0;

// The defaults are 1 GiB and three runs. Neither may be zero: upload_to_fixture divides by size,
// and hash_side_by_side needs one run to replace its starting minimums.
struct Options {
  std::uint64_t size = std::uint64_t{1} << 30;
  int runs = 3;
};

// Reads decimal digits with an optional binary suffix: "64M" gives shift 20 and value 64, so out
// becomes 64 << 20 = 67108864. Signs, spaces, lower-case suffixes and zero are refused.
bool parse_size(std::string_view text, std::uint64_t& out) {
  if (text.empty()) return false;
  std::uint64_t shift = 0;
  switch (text.back()) {
    case 'K':
      shift = 10;
      break;
    case 'M':
      shift = 20;
      break;
    case 'G':
      shift = 30;
      break;
    default:
      break;
  }
  if (shift) text.remove_suffix(1);
  // Checked again because a lone "K" is empty once its suffix is gone. Twelve digits keep value
  // below 10^12, so the decimal loop stays within 64 bits.
  if (text.empty() || text.size() > 12) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  out = value << shift;
  return out > 0;
}

// A repeated option overrides the earlier one, and an unknown argument refuses the whole line. On
// false, options may already be partly changed, so the caller must not go on with it.
bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--size=")) {
      if (!parse_size(arg.substr(7), options.size)) return false;
    } else if (arg.starts_with("--runs=")) {
      std::uint64_t runs = 0;
      // Sharing parse_size means a suffix is accepted here too, but "1K" is 1024 and fails the
      // limit of 100. Zero is already refused there.
      if (!parse_size(arg.substr(7), runs) || runs > 100) return false;
      options.runs = static_cast<int>(runs);
    } else {
      return false;
    }
  }
  return true;
}

// The temp file's path for the signal handler, which may only call async-signal-safe code.
char g_temp_path[4096] = {};

// Restoring the default action before raising the signal again lets the process end by that
// signal, so its parent sees the true cause instead of an ordinary exit code.
void remove_and_reraise(int signal) {
  if (g_temp_path[0]) ::unlink(g_temp_path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Removed on every way out of main, and on Ctrl-C or a termination signal.
class TempFile {
 public:
  // Failure is not thrown from the checks here: fd_ stays -1 and path_ stays empty, which main
  // tests through fd().
  TempFile() {
    const std::string pattern =
        (std::filesystem::temp_directory_path() / "tavelo-upload-bench-XXXXXX").string();
    if (pattern.size() >= sizeof g_temp_path) return;
    std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
    // mkstemp replaces the X characters in place, so the handler's buffer holds the final name
    // without a second copy.
    fd_ = ::mkstemp(g_temp_path);
    if (fd_ < 0) {
      g_temp_path[0] = '\0';
      return;
    }
    path_ = g_temp_path;
    // Installed only once the file exists, so the handler has a finished name to unlink.
    std::signal(SIGINT, remove_and_reraise);
    std::signal(SIGTERM, remove_and_reraise);
  }
  ~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    // Cleared after the unlink, so a signal arriving before it still finds the name. The handlers
    // stay installed and skip an empty path.
    g_temp_path[0] = '\0';
  }
  // A copy would close the same descriptor and unlink the same path a second time.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  [[nodiscard]] int fd() const { return fd_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // Bytes of a splitmix64 stream: incompressible enough, and far faster than the digest.
  [[nodiscard]] bool fill(std::uint64_t size) const {
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    // The fixed starting state makes each run of the program write the same bytes for a given
    // size.
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (std::uint64_t left = size; left > 0;) {
      for (auto& word : block) {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        word = z ^ (z >> 31);
      }
      // The last block may be written in part: 2.5 MiB goes out as 1 MiB, 1 MiB and 512 KiB.
      const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, 1 << 20));
      const char* data = reinterpret_cast<const char*>(block.data());
      // write may take fewer bytes than offered, so the loop resumes at done; an interrupted call
      // is simply repeated.
      for (std::size_t done = 0; done < chunk;) {
        const ssize_t wrote = ::write(fd_, data + done, chunk - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
      }
      left -= chunk;
    }
    // Reports write errors that surface only when data reaches the disk, and keeps that write-back
    // out of the timings that follow.
    return ::fsync(fd_) == 0;
  }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

struct Timed {
  std::string hex;
  double seconds = 0;
};

// sha256sum as a child process, its output read through a pipe.
Result<Timed> run_sha256sum(const std::filesystem::path& path) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes on its
  // standard output stays open.
  if (::pipe2(out, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string program = "sha256sum";
  std::string file = path.string();
  char* argv[] = {program.data(), file.data(), nullptr};
  const auto started = SteadyClock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "sha256sum", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawnp returns the error number instead of setting errno, hence strerror(spawned).
  if (spawned != 0) {
    ::close(out[0]);
    return fail(std::string("sha256sum could not start: ") + std::strerror(spawned));
  }
  std::string text;
  char buffer[256];
  // End of file arrives only when no write end is open, which is why the parent closed its own
  // before reading. Draining the pipe before waitpid also keeps the child from blocking on a full
  // one.
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The time covers starting the process and waiting for its exit, not just the digest.
  const double seconds = Seconds(SteadyClock::now() - started).count();
  // The output starts with the digest, 64 hex digits for 256 bits; the file name after it is
  // dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.size() < 64) {
    return fail("sha256sum failed");
  }
  return Timed{text.substr(0, 64), seconds};
}

// Decimal megabytes: 1 GiB in 2 seconds is 1073741824 / 1e6 / 2, about 536.9.
double mb_per_second(std::uint64_t bytes, double seconds) { return bytes / 1e6 / seconds; }

// Each run times the tool and then our own hashing on the same file, and keeps the fastest time of
// either. Any failure or mismatch ends the benchmark with 1.
int hash_side_by_side(const std::filesystem::path& path, const Options& options) {
  double best_tool = 1e300;
  double best_ours = 1e300;
  // The first run also faults in libcrypto's code and OpenSSL's lazily built tables.
  std::uint64_t first_growth = 0;
  // Holds the largest growth of runs two and up; it stays 0 with a single run, when it is not
  // printed.
  std::uint64_t later_growth = 0;
  std::string tool_hex;
  for (int run = 0; run < options.runs; ++run) {
    auto tool = run_sha256sum(path);
    if (!tool) {
      std::fprintf(stderr, "sha256sum: %s\n", tool.error().c_str());
      return 1;
    }
    best_tool = std::min(best_tool, tool->seconds);
    tool_hex = tool->hex;

    // Built before the clock starts, as its constructor waits for the sampling thread's first
    // read; stopped after the clock is read, so the join is not timed.
    bench::RssSampler rss;
    const auto started = SteadyClock::now();
    auto ours = uploads::read_file_metadata(path);
    const double seconds = Seconds(SteadyClock::now() - started).count();
    rss.stop();
    if (!ours) {
      std::fprintf(stderr, "hashing failed: %s\n", ours.error().c_str());
      return 1;
    }
    // A fast but wrong digest must not produce a figure, so digest and length are both checked
    // before the time counts.
    if (ours->sha256 != tool_hex || ours->size_bytes != options.size) {
      std::fprintf(stderr, "hashing disagrees with sha256sum: %s, %llu bytes vs %s\n",
                   ours->sha256.c_str(), static_cast<unsigned long long>(ours->size_bytes),
                   tool_hex.c_str());
      return 1;
    }
    best_ours = std::min(best_ours, seconds);
    (run == 0 ? first_growth : later_growth) =
        std::max(run == 0 ? first_growth : later_growth, rss.growth());
  }
  const double tool_rate = mb_per_second(options.size, best_tool);
  const double our_rate = mb_per_second(options.size, best_ours);
  std::printf("hash  sha256sum      %8.1f MB/s (best of %d)\n", tool_rate, options.runs);
  std::printf("hash  staging path   %8.1f MB/s (best of %d)\n", our_rate, options.runs);
  // With 450 MB/s against 500 MB/s this prints 0.900. The target is only printed and does not
  // affect the exit code.
  std::printf("hash  ratio ours/sha256sum %.3f (target >= 0.90)\n", our_rate / tool_rate);
  std::printf("hash  peak RSS growth while hashing %.2f MiB on the first run", first_growth / kMiB);
  if (options.runs > 1) std::printf(", at most %.2f MiB after", later_growth / kMiB);
  std::printf("\n");
  return 0;
}

int upload_to_fixture(const std::filesystem::path& path, const Options& options) {
  // Declared first so that it is destroyed last: state keeps a pointer to it and factory is built
  // from its executor.
  async::Runtime runtime;
  uploads::PendingUploadState state;
  state.runtime = &runtime;
  testing::HttpsFixture storage{{kBucketHost}};
  storage.route_discarding("PUT", "/obj",
                           testing::FixtureResponse{200, {{"x-amz-version-id", "v-1"}}, "", false});
  const http::ClientFactory factory(runtime.executor(), storage.transport());
  const uploads::UploadSettings settings;

  // The token ties the two steps together: the file is staged under it, and the upload request
  // below names the same one.
  const std::string token = uploads::new_upload_token();
  auto staged = testing::run_task(
      runtime,
      uploads::insert_pending_upload(
          state, token,
          uploads::PendingUpload{uploads::FileSource{path}, "bench.bin", "application/octet-stream",
                                 uploads::Clock::now() + std::chrono::minutes(30)}));
  if (!staged) {
    std::fprintf(stderr, "staging failed: %s\n", staged.error().c_str());
    return 1;
  }
  uploads::UploadFileRequest request{
      token,
      std::string("https://") + kBucketHost + "/obj?X-Amz-Signature=bench",
      "PUT",
      {{"Content-Type", "application/octet-stream"}}};

  // Started after staging, so the baseline already includes the runtime, the fixture and the
  // staged entry.
  bench::RssSampler rss;
  const auto started = SteadyClock::now();
  auto result = testing::run_task(
      runtime, uploads::upload_file(state, runtime, factory, settings, std::move(request)),
      std::chrono::seconds(1800));
  const double seconds = Seconds(SteadyClock::now() - started).count();
  rss.stop();
  if (!result) {
    std::fprintf(stderr, "upload failed: %s\n", result.error().c_str());
    return 1;
  }
  const auto received = storage.requests();
  // A successful result is not enough: the fixture must have seen exactly one request with the
  // full body size, and its "v-1" header must have come back as the version id.
  if (received.size() != 1 || received[0].body_size != options.size ||
      result->object_version_id != "v-1") {
    std::fprintf(stderr, "upload did not deliver the whole file\n");
    return 1;
  }
  std::printf("upload %8.1f MB/s to the local HTTPS fixture\n",
              mb_per_second(options.size, seconds));
  std::printf("upload RSS before %.1f MiB, peak growth during %.2f MiB\n", rss.baseline() / kMiB,
              rss.growth() / kMiB);
  // 10 MiB of growth on a 1 GiB file prints 0.00977; a path that held the whole file in memory
  // would come near 1.
  std::printf("upload ratio RSS growth/file size %.5f\n",
              static_cast<double>(rss.growth()) / static_cast<double>(options.size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s [--size=BYTES[K|M|G]] [--runs=N]\n", argv[0]);
    return 2;
  }
  // Lives until main returns, so both phases use the same file and each return below removes it.
  TempFile file;
  if (file.fd() < 0 || !file.fill(options.size)) {
    std::fprintf(stderr, "the temporary file could not be written\n");
    return 1;
  }
  std::printf("file  %.1f MiB of generated bytes\n", options.size / kMiB);
  std::fflush(stdout);
  // Hashing goes first, and its non-zero code skips the upload and becomes the exit code.
  if (const int failed = hash_side_by_side(file.path(), options)) return failed;
  std::fflush(stdout);
  return upload_to_fixture(file.path(), options);
}
