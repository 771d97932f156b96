#include "http/curl_multi.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "http/curl_transfer.h"

namespace tavelo::http::detail {

namespace {

namespace net = boost::asio;

// Idle connections an engine keeps for reuse: more than the program's parallel requests to its
// few hosts.
constexpr long kIdleConnections = 32;

// curl's global state is made once, before the first handle, from whichever thread gets here.
void ensure_curl_global() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

using Strand = net::strand<async::Executor>;

// Which socket a descriptor refers to, whatever its number.
struct SocketIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const SocketIdentity&) const = default;
};

std::optional<SocketIdentity> identity_of(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return SocketIdentity{status.st_dev, status.st_ino};
}

// One socket curl asked us to watch, waited on through a duplicate of curl's descriptor that
// the watch owns. curl closes a socket that has not connected yet with a plain close() and
// reports its removal only afterwards, when the number may already belong to another socket of
// this process (the automation server's, the sign-in listener's): the engine registers,
// deregisters and polls only its own duplicate, never curl's number.
struct Watch {
  Watch(const Strand& strand, curl_socket_t socket) : fd(socket), descriptor(strand) {}
  ~Watch() { close(); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Duplicates curl's descriptor and waits on the copy; false when that fails.
  bool open() {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return false;
    const auto id = identity_of(own);
    boost::system::error_code error;
    if (id) descriptor.assign(own, error);
    if (!id || error) {
      ::close(own);
      return false;
    }
    socket = *id;
    return true;
  }

  // Whether curl's number still names the socket this watch waits on.
  [[nodiscard]] bool names_same_socket() const { return identity_of(fd) == socket; }

  // Ends every wait and closes the duplicate: from now on the socket is curl's alone.
  void close() {
    closed = true;
    boost::system::error_code ignored;
    if (descriptor.is_open()) descriptor.close(ignored);
  }

  curl_socket_t fd;  // curl's number: what curl is told about
  // The transfers curl reported it for: more than one when they share a connection.
  std::set<CURL*> users;
  SocketIdentity socket;
  net::posix::stream_descriptor descriptor;
  int wanted = 0;  // CURL_POLL_IN, CURL_POLL_OUT or both
  bool waiting[2] = {false, false};
  bool kick_pending[2] = {false, false};
  bool closed = false;
};

constexpr int kIn = 0;
constexpr int kOut = 1;

int poll_flag(int direction) { return direction == kIn ? CURL_POLL_IN : CURL_POLL_OUT; }
int select_flag(int direction) { return direction == kIn ? CURL_CSELECT_IN : CURL_CSELECT_OUT; }

}  // namespace

struct CurlMulti::State : std::enable_shared_from_this<CurlMulti::State> {
  struct Active {
    std::shared_ptr<CurlTransfer> transfer;
    std::function<void()> done;
  };

  explicit State(const async::Executor& executor)
      : strand(net::make_strand(executor)), timer(strand) {
    multi = curl_multi_init();
    if (!multi) return;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &State::on_socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &State::on_timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    // By default the cache shrinks to four connections per running transfer, so a lone poll
    // after a burst of parallel requests closes idle connections that the next polls would reuse.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kIdleConnections);
  }

  ~State() {
    if (!multi) return;
    // Nothing may call back into a state that is going away.
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
    for (auto& [easy, active] : transfers) curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
  }

  // On the strand from here on.

  void start(const std::shared_ptr<CurlTransfer>& transfer, std::function<void()> done) {
    if (!transfer->setup_error().empty()) {
      transfer->finish_with(transfer->setup_error());
      done();
      return;
    }
    // Sockets are forgotten when curl closes them, even one it never reported as removed: a
    // new socket may get the same number at once.
    CURL* easy = transfer->easy();
    const bool configured =
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &State::on_close) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this) == CURLE_OK;
    if (!multi || !configured || curl_multi_add_handle(multi, easy) != CURLM_OK) {
      transfer->finish_with("the HTTP client could not be started");
      done();
      return;
    }
    transfers.emplace(transfer->easy(), Active{transfer, std::move(done)});
  }

  void cancel(const std::shared_ptr<CurlTransfer>& transfer) {
    auto it = transfers.find(transfer->easy());
    if (it == transfers.end()) return;
    Active active = std::move(it->second);
    transfers.erase(it);
    end_transfer(transfer->easy());
    active.transfer->finish_with("the request was cancelled");
    active.done();
  }

  void act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    after_action();
  }

  // Runs every transfer, whether curl has asked for it or not.
  void run_all() {
    int running = 0;
    CURL_IGNORE_DEPRECATION(curl_multi_socket_all(multi, &running);)
    after_action();
  }

  void after_action() {
    collect_finished();
    // An action may have used any socket without curl asking for it anew (an upload writes
    // one piece per call and expects the socket to stay writable): check them all again.
    for (const auto& [fd, watch] : watches) arm(watch);
    run_stalled();
  }

  // When an address does not answer within its share of the connect time-out, this libcurl
  // drops the attempt and prepares the next address without starting it or asking to be called
  // again: the transfer then has no socket and no timer until its time-out. A running transfer
  // that has just lost its last socket is therefore run once more at once, which starts the
  // next attempt.
  void run_stalled() {
    bool stalled = false;
    for (CURL* easy : emptied) {
      if (transfers.contains(easy) && !has_watch(easy)) stalled = true;
    }
    emptied.clear();
    if (!stalled || run_all_pending) return;
    run_all_pending = true;
    net::post(strand, [self = shared_from_this()] {
      self->run_all_pending = false;
      self->run_all();
    });
  }

  [[nodiscard]] bool has_watch(CURL* easy) const {
    return std::ranges::any_of(
        watches, [easy](const auto& entry) { return entry.second->users.contains(easy); });
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      CURL* easy = message->easy_handle;
      const CURLcode result = message->data.result;
      auto it = transfers.find(easy);
      if (it == transfers.end()) continue;
      Active active = std::move(it->second);
      transfers.erase(it);
      end_transfer(easy);
      active.transfer->finish(result);
      active.done();
    }
  }

  // Takes the transfer out of curl; a socket curl still had us watch for it alone is let go
  // too, so no duplicate keeps a connection of an ended transfer open. One that another
  // transfer shares (a multiplexed connection) stays watched: curl does not report it again.
  void end_transfer(CURL* easy) {
    curl_multi_remove_handle(multi, easy);
    emptied.erase(easy);
    std::erase_if(watches, [easy](const auto& entry) {
      Watch& watch = *entry.second;
      if (watch.users.erase(easy) == 0 || !watch.users.empty()) return false;
      watch.close();
      return true;
    });
  }

  // Waits for the directions curl wants. Asio's reactor is edge-triggered while curl expects
  // level-triggered readiness, so a socket that is ready already is acted on at once.
  void arm(const std::shared_ptr<Watch>& watch) {
    for (int direction : {kIn, kOut}) {
      if (watch->closed || !(watch->wanted & poll_flag(direction))) continue;
      if (!watch->waiting[direction]) {
        watch->waiting[direction] = true;
        watch->descriptor.async_wait(
            direction == kIn ? net::posix::descriptor_base::wait_read
                             : net::posix::descriptor_base::wait_write,
            [self = shared_from_this(), watch, direction](const boost::system::error_code& error) {
              watch->waiting[direction] = false;
              if (error || watch->closed) return;
              self->ready(watch, direction);
            });
      }
      pollfd probe{watch->descriptor.native_handle(),
                   static_cast<short>(direction == kIn ? POLLIN : POLLOUT), 0};
      if (!watch->kick_pending[direction] && ::poll(&probe, 1, 0) > 0 && probe.revents != 0) {
        watch->kick_pending[direction] = true;
        net::post(strand, [self = shared_from_this(), watch, direction] {
          watch->kick_pending[direction] = false;
          if (!watch->closed) self->ready(watch, direction);
        });
      }
    }
  }

  void ready(const std::shared_ptr<Watch>& watch, int direction) {
    if (watch->wanted & poll_flag(direction)) act(watch->fd, select_flag(direction));
  }

  static int on_socket(CURL* easy, curl_socket_t socket, int what, void* self, void*) {
    auto& state = *static_cast<State*>(self);
    if (what == CURL_POLL_REMOVE) {
      state.forget(socket);
      return 0;
    }
    auto it = state.watches.find(socket);
    // A new socket of curl's under a number we still watch: the old one is gone.
    if (it != state.watches.end() && !it->second->names_same_socket()) {
      state.forget(socket);
      it = state.watches.end();
    }
    if (it == state.watches.end()) {
      auto watch = std::make_shared<Watch>(state.strand, socket);
      if (!watch->open()) return -1;
      it = state.watches.emplace(socket, std::move(watch)).first;
    }
    it->second->users.insert(easy);
    it->second->wanted = what;
    state.arm(it->second);
    return 0;
  }

  // curl has let go of the socket, or is about to, or has closed it already.
  void forget(curl_socket_t socket) {
    auto it = watches.find(socket);
    if (it == watches.end()) return;
    it->second->close();
    emptied.insert(it->second->users.begin(), it->second->users.end());
    watches.erase(it);
  }

  static int on_close(void* self, curl_socket_t socket) {
    static_cast<State*>(self)->forget(socket);
    return ::close(socket);
  }

  static int on_timer(CURLM*, long timeout_ms, void* self) {
    auto& state = *static_cast<State*>(self);
    if (timeout_ms < 0) {
      state.timer.cancel();
      return 0;
    }
    // curl may not be called back from inside its own callback: the action runs afterwards.
    state.timer.expires_after(std::chrono::milliseconds(timeout_ms));
    state.timer.async_wait(
        [self = state.shared_from_this()](const boost::system::error_code& error) {
          if (!error) self->act(CURL_SOCKET_TIMEOUT, 0);
        });
    return 0;
  }

  Strand strand;
  net::steady_timer timer;
  CURLM* multi = nullptr;
  std::map<CURL*, Active> transfers;
  std::map<curl_socket_t, std::shared_ptr<Watch>> watches;
  std::set<CURL*> emptied;  // transfers that lost a socket in the current action
  bool run_all_pending = false;
};

std::shared_ptr<CurlMulti> CurlMulti::create(async::Executor executor) {
  ensure_curl_global();
  return std::shared_ptr<CurlMulti>(new CurlMulti(std::make_shared<State>(executor)));
}

CurlMulti::~CurlMulti() = default;

void CurlMulti::start(std::shared_ptr<CurlTransfer> transfer, std::function<void()> done) {
  auto state = state_;
  net::post(state->strand,
            [state, transfer = std::move(transfer), done = std::move(done)]() mutable {
              state->start(transfer, std::move(done));
            });
}

void CurlMulti::cancel(std::shared_ptr<CurlTransfer> transfer) {
  auto state = state_;
  net::post(state->strand, [state, transfer = std::move(transfer)] { state->cancel(transfer); });
}

}  // namespace tavelo::http::detail
