// grantGet through the real automation server against a bare loopback server of the same
// framing (4-byte big-endian length, compact JSON, one request per connection) that answers a
// fixed reply: the limit of the transport. Eight clients each connect, send one frame, read
// the reply and close, again and again for a fixed time.
//
//   automation_bench [--seconds=N]
//
// Prints figures only; exits non-zero when grantGet itself fails.
#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "async/runtime.h"
#include "automation/automation_revoke.h"
#include "automation/automation_services.h"
#include "automation/enable.h"
#include "json/json.h"
#include "support/fake_app.h"
#include "support/memory_keychain.h"
#include "support/run_task.h"

namespace {

namespace net = boost::asio;
using namespace tavelo;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// Number of client threads, each with one connection open at a time.
constexpr int kClients = 8;

// Answers the bootstrap that enable reads; grantGet itself never reaches the workspace.
class BenchWorkspace final : public automation::WorkspaceGateway {
 public:
  // The arguments are ignored and the same membership is returned for any request.
  async::Task<Result<Json>> request(AppStates&, std::string, std::string, std::string,
                                    Json) override {
    co_return Json::parse(R"({"currentMembership":{"membershipId":"m_1"}})");
  }
  async::Task<Result<Json>> read_chunk(AppStates&, automation::ChunkRead) override {
    // Present because the interface demands it; the measured operation reads no chunks.
    co_return fail("not used");
  }
};

// Prefixes the body with its length, highest byte first: 300 bytes give 00 00 01 2C. The count is
// of bytes, not characters.
std::string frame(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  out.append(body);
  return out;
}

// One exchange as the command-line client makes it; empty when closed without a reply.
std::string exchange(net::io_context& io, std::uint16_t port, const std::string& request) {
  // A new socket per call, so the measured time includes connecting as well as the request and
  // reply.
  tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({net::ip::address_v4::loopback(), port}, error);
  // Each step runs only while no error has occurred, so a refused connection falls through to the
  // end with an empty body.
  if (!error) net::write(socket, net::buffer(request), error);
  std::array<unsigned char, 4> header{};
  if (!error) net::read(socket, net::buffer(header), error);
  std::string body;
  if (!error) {
    body.resize((std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                (std::uint32_t{header[2]} << 8) | header[3]);
    net::read(socket, net::buffer(body), error);
  }
  socket.close(error);
  return error ? std::string() : body;
}

// Tallies of one client, or the sum over all clients once drive has merged them. Only answered
// exchanges contribute a latency.
struct Load {
  std::uint64_t answered = 0;
  std::uint64_t unanswered = 0;  // closed without a reply
  std::uint64_t wrong = 0;       // a reply other than the expected one
  double seconds = 0;
  std::vector<double> latencies_us;

  // Counts correct replies only, so unanswered and wrong ones lower the rate.
  [[nodiscard]] double rps() const { return answered / seconds; }
  // Takes the sample at rank p * (n - 1), rounded down: the median of 10 samples is index 4.
  // Selecting it reorders the samples, which is why the method is not const, and the order of
  // arrival is lost.
  [[nodiscard]] double percentile(double p) {
    if (latencies_us.empty()) return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(latencies_us.size() - 1));
    std::nth_element(latencies_us.begin(), latencies_us.begin() + static_cast<long>(at),
                     latencies_us.end());
    return latencies_us[at];
  }
};

// Runs all clients against one port until the deadline and merges their tallies.
Load drive(std::uint16_t port, const std::string& request, const std::string& expected,
           std::chrono::milliseconds duration) {
  // Sized before any thread starts, so the references the threads hold stay valid. Each thread
  // writes only its own element, and the main thread reads them after the joins, so no lock is
  // needed.
  std::vector<Load> per_client(kClients);
  std::vector<std::thread> clients;
  const auto started = SteadyClock::now();
  const auto until = started + duration;
  for (auto& load : per_client) {
    clients.emplace_back([&load, port, &request, &expected, until] {
      net::io_context io;
      // Room for 65,536 samples up front keeps reallocation out of most of the run.
      load.latencies_us.reserve(1 << 16);
      // The deadline is tested only between exchanges; one already begun runs to its end.
      while (SteadyClock::now() < until) {
        const auto sent = SteadyClock::now();
        const std::string reply = exchange(io, port, request);
        const auto got = SteadyClock::now();
        if (reply.empty()) {
          ++load.unanswered;
        } else if (reply != expected) {
          ++load.wrong;
        } else {
          ++load.answered;
          load.latencies_us.push_back(
              std::chrono::duration<double, std::micro>(got - sent).count());
        }
      }
    });
  }
  for (auto& client : clients) client.join();
  Load total;
  // Measured after the joins rather than taken from the requested duration, so exchanges that
  // overrun the deadline are counted together with their time.
  total.seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();
  for (auto& load : per_client) {
    total.answered += load.answered;
    total.unanswered += load.unanswered;
    total.wrong += load.wrong;
    total.latencies_us.insert(total.latencies_us.end(), load.latencies_us.begin(),
                              load.latencies_us.end());
  }
  return total;
}

// The bare server: reads one frame without looking at it, writes the fixed reply, closes.
class MinimalServer {
 public:
  // The reply is framed once here, so serving it costs no more than a write. Port 0 lets the
  // system choose a free one, which port() reports.
  MinimalServer(std::string reply, std::size_t threads)
      : reply_(frame(reply)), acceptor_(io_, {net::ip::address_v4::loopback(), 0}) {
    // Spawned before the threads start, since run() returns at once on a context without work.
    net::co_spawn(io_, accept_loop(), net::detached);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~MinimalServer() {
    // The accept loop would otherwise keep run() going forever and the joins would not return. The
    // threads must be joined before the members they use are destroyed.
    io_.stop();
    for (auto& thread : threads_) thread.join();
  }
  MinimalServer(const MinimalServer&) = delete;
  MinimalServer& operator=(const MinimalServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Errors come back as the first element of a tuple instead of being thrown, so a client that
  // hangs up just ends its coroutine.
  static constexpr auto kAsTuple = net::as_tuple(net::use_awaitable);

  net::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await acceptor_.async_accept(io_, kAsTuple);
      if (error) co_return;
      // Each connection gets its own coroutine, which owns the socket; the loop goes straight back
      // to accepting.
      net::co_spawn(socket.get_executor(), serve(std::move(socket)), net::detached);
    }
  }

  net::awaitable<void> serve(tcp::socket socket) {
    std::array<unsigned char, 4> header{};
    auto [header_error, header_size] =
        co_await net::async_read(socket, net::buffer(header), kAsTuple);
    if (header_error) co_return;
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) |
                                 (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    // An empty frame or one above 32,768 bytes is dropped without a reply, before a buffer of that
    // size is allocated.
    if (length == 0 || length > 32'768) co_return;
    std::string body(length, '\0');
    auto [body_error, body_size] = co_await net::async_read(socket, net::buffer(body), kAsTuple);
    if (body_error) co_return;
    // The result is not looked at: the connection is closed next whether or not the write
    // succeeded.
    co_await net::async_write(socket, net::buffer(reply_), kAsTuple);
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  // Order matters: the acceptor is built from the context, so the context is declared before it
  // and destroyed after it.
  const std::string reply_;
  net::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
};

// Takes the load by mutable reference because percentile reorders its samples.
void print(const char* name, Load& load) {
  std::printf("%-22s %9.0f rps  p50 %7.1f us  p99 %7.1f us  (%llu answered", name, load.rps(),
              load.percentile(0.50), load.percentile(0.99),
              static_cast<unsigned long long>(load.answered));
  if (load.unanswered) {
    std::printf(", %llu closed without reply", static_cast<unsigned long long>(load.unanswered));
  }
  std::printf(")\n");
}

// Leaves the duration untouched when no argument is given and returns false on any other argument.
// If the option is repeated, the last one wins.
bool parse_seconds(int argc, char** argv, std::chrono::milliseconds& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with("--seconds=")) return false;
    // 10 is the length of "--seconds=".
    const std::string value(arg.substr(10));
    char* end = nullptr;
    const double seconds = std::strtod(value.c_str(), &end);
    // Refuses an empty value, trailing characters, and anything outside 0 to 600. Written as a
    // negated range so that NaN, which fails every comparison, is refused too.
    if (end == value.c_str() || *end != '\0' || !(seconds > 0 && seconds <= 600)) return false;
    // Fractions are kept to the millisecond: 0.5 becomes 500 ms.
    out = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::milliseconds duration{3000};
  if (!parse_seconds(argc, argv, duration)) {
    std::fprintf(stderr, "usage: %s [--seconds=N]\n", argv[0]);
    return 2;
  }
  // The runtime last, so that its tasks end before the app they point to.
  testing::FakeApp app;
  // Shared with the services below, so the credential that enable stores can be read back here.
  auto keychain = std::make_shared<testing::MemoryKeychain>();
  const async::RuntimeOptions runtime_options;
  async::Runtime runtime(runtime_options);
  app.states().automation.services =
      std::make_shared<const automation::AutomationServices>(automation::AutomationServices{
          keychain, runtime.blocking_executor(), std::make_shared<BenchWorkspace>(), {}});

  automation::GrantConfig config{"ws_1", {automation_protocol::Capability::workspaceRead}, 30};
  auto granted = testing::run_task(runtime, automation::tavelo_automation_enable(app, config));
  if (!granted) {
    std::fprintf(stderr, "enable failed: %s\n", granted.error().c_str());
    return 1;
  }
  // Port and token as the command-line client reads them.
  const auto credential = Json::parse(*keychain->get(automation::kCredentialKeychainService,
                                                     automation::kCredentialKeychainAccount));
  // The port is known only after enable has succeeded, since it is read from the stored
  // credential.
  const auto port = credential.at("port").get<std::uint16_t>();
  const std::string request =
      frame(R"({"token":")" + credential.at("token").get<std::string>() +
            R"(","request":{"version":1,"requestId":"bench","workspaceId":"ws_1",)"
            R"("operation":{"type":"grantGet"}}})");

  net::io_context io;
  // One exchange before the load supplies the reply that every later one must equal byte for byte,
  // and that the bare server repeats.
  const std::string expected = exchange(io, port, request);
  // Parsing without exceptions turns an empty or broken reply into a discarded value, which the
  // next test reports as a failure.
  const auto parsed = Json::parse(expected, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || parsed.value("ok", false) != true) {
    std::fprintf(stderr, "grantGet failed: %s\n", expected.c_str());
    return 1;
  }

  int status = 0;
  {
    // The same reply bytes and as many threads as the runtime has workers.
    MinimalServer minimal(expected, runtime_options.worker_threads);
    (void)drive(minimal.port(), request, expected, std::chrono::milliseconds(300));
    // The 300 ms run before each measured one is a warm-up whose figures are discarded.
    auto bare = drive(minimal.port(), request, expected, duration);
    (void)drive(port, request, expected, std::chrono::milliseconds(300));
    auto ours = drive(port, request, expected, duration);

    std::printf("grantGet, %d clients, %.1f s each, %zu-byte reply\n", kClients,
                duration.count() / 1000.0, expected.size());
    print("minimal framing server", bare);
    print("automation server", ours);
    // Zero stands for the ratio when the bare server answered nothing, which avoids dividing by
    // zero.
    const double ratio = bare.rps() > 0 ? ours.rps() / bare.rps() : 0;
    std::printf("ratio ours/minimal %.3f rps, p50 %.2fx, p99 %.2fx\n", ratio,
                ours.percentile(0.50) / bare.percentile(0.50),
                ours.percentile(0.99) / bare.percentile(0.99));
    // Either server answering nothing or giving a different reply fails the run. Connections
    // closed without a reply are printed but do not fail it by themselves.
    if (ours.answered == 0 || ours.wrong || bare.answered == 0 || bare.wrong) {
      std::fprintf(stderr, "grantGet answered %llu, wrong %llu\n",
                   static_cast<unsigned long long>(ours.answered),
                   static_cast<unsigned long long>(ours.wrong));
      status = 1;
    }
  }
  // Runs even after a failed measurement, so that the grant made above is withdrawn while the
  // runtime can still run tasks.
  auto revoked =
      testing::run_task(runtime, automation::tavelo_automation_revoke(app.states().automation));
  if (!revoked) {
    std::fprintf(stderr, "revoke failed: %s\n", revoked.error().c_str());
    status = 1;
  }
  runtime.shutdown();
  return status;
}
