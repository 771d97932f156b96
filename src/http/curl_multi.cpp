#include "http/curl_multi.h"

#include <curl/curl.h>
#include <poll.h>
#include <unistd.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <map>
#include <utility>

#include "http/curl_transfer.h"

namespace tavelo::http::detail {

namespace {

namespace net = boost::asio;

// curl's global state is made once, before the first handle, from whichever thread gets here.
void ensure_curl_global() {
  static const bool initialised = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)initialised;
}

using Strand = net::strand<async::Executor>;

// One socket curl asked us to watch. The descriptor belongs to curl: it is released, never
// closed, when curl lets go of it.
struct Watch {
  Watch(const Strand& strand, curl_socket_t socket) : fd(socket), descriptor(strand) {}
  ~Watch() {
    if (descriptor.is_open()) (void)descriptor.release();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  curl_socket_t fd;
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
    curl_multi_remove_handle(multi, transfer->easy());
    active.transfer->finish_with("the request was cancelled");
    active.done();
  }

  void act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi, socket, events, &running);
    collect_finished();
    // An action may have used any socket without curl asking for it anew (an upload writes
    // one piece per call and expects the socket to stay writable): check them all again.
    for (const auto& [fd, watch] : watches) arm(watch);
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
      curl_multi_remove_handle(multi, easy);
      active.transfer->finish(result);
      active.done();
    }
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
      pollfd probe{watch->fd, static_cast<short>(direction == kIn ? POLLIN : POLLOUT), 0};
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

  static int on_socket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto& state = *static_cast<State*>(self);
    if (what == CURL_POLL_REMOVE) {
      state.forget(socket);
      return 0;
    }
    auto it = state.watches.find(socket);
    if (it == state.watches.end()) {
      auto watch = std::make_shared<Watch>(state.strand, socket);
      boost::system::error_code error;
      watch->descriptor.assign(socket, error);
      if (error) return -1;
      it = state.watches.emplace(socket, std::move(watch)).first;
    }
    it->second->wanted = what;
    state.arm(it->second);
    return 0;
  }

  void forget(curl_socket_t socket) {
    auto it = watches.find(socket);
    if (it == watches.end()) return;
    Watch& watch = *it->second;
    watch.closed = true;
    // Released now, not when the last cancelled wait lets go of the watch: by then a new
    // socket may hold the number, and a late release would unregister that one.
    if (watch.descriptor.is_open()) (void)watch.descriptor.release();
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
