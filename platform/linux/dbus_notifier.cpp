/*
 * Shows notifications through the desktop's notification service on the session bus and reports
 * clicks and dismissals to the callbacks. A thread of its own runs a GLib loop on which
 * connections complete and signals arrive, while post, withdraw and status make blocking calls on
 * the caller's thread. The two sides share the id tables, the service's owner and the pending
 * activation token under one mutex. post connects if needed, asks for the capabilities, sends the
 * notification and records its number; a later signal is traced back to the request by that
 * number.
 */
#include "dbus_notifier.h"

#include <gio/gio.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "activation_token.h"

namespace tavelo::platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kBusDaemon = "org.freedesktop.DBus";
// Servers that never close their notifications would otherwise grow the table for ever.
constexpr std::size_t kMaxTracked = 512;

// Frees the error on every way out of a function. GLib expects the pointer to be null when it is
// handed over, so one holder serves one call.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  bool timed_out() const {
    // This is the code GIO sets when a call's own timeout runs out, as opposed to an error the
    // service answered with.
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  }
};

// One connection set-up, shared by the waiting caller and the loop thread that runs it.
struct ConnectJob {
  // Held through shared_ptr by both sides, because either may finish first: the caller can give up
  // while the connection is still being made.
  explicit ConnectJob(std::string a) : address(std::move(a)) {}
  ~ConnectJob() { g_object_unref(cancellable); }
  ConnectJob(const ConnectJob&) = delete;
  ConnectJob& operator=(const ConnectJob&) = delete;
  std::string address;
  GCancellable* cancellable = g_cancellable_new();
  // Settles the race between giving up and completing. Whoever takes it first decides whether the
  // connection is delivered or dropped.
  std::mutex mutex;
  bool abandoned = false;  // the caller gave up: a late connection is dropped
  // Carries null when the connection failed.
  std::promise<GDBusConnection*> done;
};

// What a signal needs to know about a notification: the request's id for a dismissal, the payload
// for a click.
struct Shown {
  std::string id;
  Json user_info;
};

// Keeps two tables that mirror each other, request id to server number and server number to
// request. Changes go through remember, forget and forget_all so that they stay in step.
class DbusNotifier final : public push::Notifier {
 public:
  DbusNotifier(DbusNotifierSettings settings, push::NotifierCallbacks callbacks)
      : settings_(std::move(settings)),
        callbacks_(std::move(callbacks)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    // Started in the constructor's body, when all members exist. Making the context the thread's
    // default is what brings GIO's completions and signals to this loop.
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }

  ~DbusNotifier() override {
    // Quit from inside the loop, so a quit can never come before the loop started running.
    GSource* idle = g_idle_source_new();
    // The loop is passed without a reference of its own, which holds because it is released only
    // after the join.
    g_source_set_callback(
        idle,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(idle, context_);
    g_source_unref(idle);
    // No callback runs on the loop thread after this, so the connection can be taken down without
    // the lock.
    thread_.join();
    if (connection_) {
      unsubscribe(connection_, subscriptions_);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  Result<void> post(const push::NotificationRequest& request) override {
    // One deadline covers connecting and both calls, so the steps share post_timeout instead of
    // each getting the full time.
    const auto deadline = std::chrono::steady_clock::now() + settings_.post_timeout;
    bool timed_out = false;
    // Comes with a reference of this call's own, which each path below has to release.
    GDBusConnection* connection = connect(deadline, timed_out);
    if (!connection) {
      return fail(timed_out ? push::kNotificationTimedOutText
                            : push::kNotificationDeliveryFailedText);
    }

    auto capabilities = call(connection, "GetCapabilities", nullptr, "(as)", deadline);
    if (!capabilities) {
      g_object_unref(connection);
      return fail(capabilities.error());
    }
    bool markup = false;
    {
      // "&s" borrows the strings from the reply, so only the iterator is freed, and the reply must
      // outlive the loop.
      GVariantIter* iter = nullptr;
      const gchar* capability = nullptr;
      g_variant_get(*capabilities, "(as)", &iter);
      while (g_variant_iter_next(iter, "&s", &capability)) {
        if (std::string_view(capability) == "body-markup") markup = true;
      }
      g_variant_iter_free(iter);
      g_variant_unref(*capabilities);
    }

    std::string body = request.body;
    // A service with body markup would read "<" and "&" as markup, so "a < b" goes out as "a &lt;
    // b". One without it would show the escapes literally, hence the question first.
    if (markup) {
      gchar* escaped = g_markup_escape_text(request.body.c_str(), -1);
      body = escaped;
      g_free(escaped);
    }
    // 0 asks for a new notification; a known number makes the service replace the one it shows for
    // this id.
    guint32 replaces = 0;
    {
      std::lock_guard lock(mutex_);
      if (auto it = server_ids_.find(request.id); it != server_ids_.end()) replaces = it->second;
    }

    // Actions are a flat list of key and label in turn. "default" is the key invoked by a click on
    // the notification itself.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", settings_.default_action_label.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(settings_.desktop_entry.c_str()));
    g_variant_builder_add(&hints, "{sv}", "sound-name",
                          g_variant_new_string("message-new-instant"));
    // g_variant_new uses up both builders, and the resulting value is floating, so the call below
    // takes it over. The final -1 leaves the display time to the service.
    GVariant* args = g_variant_new("(susssasa{sv}i)", settings_.app_name.c_str(), replaces,
                                   settings_.app_icon.c_str(), request.title.c_str(), body.c_str(),
                                   &actions, &hints, -1);

    auto reply = call(connection, "Notify", args, "(u)", deadline);
    // Released before the reply is examined, so that success and failure both give the reference
    // back.
    g_object_unref(connection);
    if (!reply) return fail(reply.error());
    guint32 server_id = 0;
    g_variant_get(*reply, "(u)", &server_id);
    g_variant_unref(*reply);
    remember(server_id, request);
    return {};
  }

  // The entry leaves the tables before the service is asked to close it. The NotificationClosed
  // signal that follows then finds nothing, and a withdrawal is not reported as a dismissal.
  void withdraw(const std::string& id) override {
    guint32 server_id = 0;
    {
      std::lock_guard lock(mutex_);
      const auto it = server_ids_.find(id);
      if (it == server_ids_.end()) return;  // closed already, or never shown
      server_id = it->second;
      // forget needs the entry in shown_; without one, just the id is left to erase.
      if (auto shown = shown_.find(server_id); shown != shown_.end()) {
        forget(shown);
      } else {
        server_ids_.erase(it);
      }
    }
    const auto deadline = std::chrono::steady_clock::now() + settings_.post_timeout;
    bool timed_out = false;
    GDBusConnection* connection = connect(deadline, timed_out);
    // There is no result to report through, so a failure ends the attempt quietly.
    if (!connection) return;
    auto reply =
        call(connection, "CloseNotification", g_variant_new("(u)", server_id), "()", deadline);
    g_object_unref(connection);
    if (reply) g_variant_unref(*reply);
  }

  // Tells a missing service from one that cannot be judged. A bus that cannot be reached or a call
  // that times out gives unreadable; absent needs the bus itself to say that nobody has the name.
  push::ServiceStatus status(std::chrono::milliseconds timeout) override {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timed_out = false;
    GDBusConnection* connection = connect(deadline, timed_out);
    if (!connection) return push::ServiceStatus::unreadable;
    bool absent = false;
    auto info = call(connection, "GetServerInformation", nullptr, "(ssss)", deadline, &absent);
    g_object_unref(connection);
    if (info) {
      g_variant_unref(*info);
      return push::ServiceStatus::available;
    }
    return absent ? push::ServiceStatus::absent : push::ServiceStatus::unreadable;
  }

 private:
  // One method call of the service; `absent` tells whether a failure meant "no service".
  static Result<GVariant*> call(GDBusConnection* connection, const char* method, GVariant* args,
                                const char* reply_type,
                                std::chrono::steady_clock::time_point deadline,
                                bool* absent = nullptr) {
    return call_on(connection, kBusName, kObjectPath, kInterface, method, args, reply_type,
                   deadline, absent);
  }

  // Hands the reply to the caller, who must unref it. It takes over floating args on every path,
  // including the one that sends nothing.
  static Result<GVariant*> call_on(GDBusConnection* connection, const char* destination,
                                   const char* path, const char* interface, const char* method,
                                   GVariant* args, const char* reply_type,
                                   std::chrono::steady_clock::time_point deadline,
                                   bool* absent = nullptr) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto left = duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // Fractions are cut off, so 0.6 ms left counts as 0 and as expired. A value of -1 must not
    // reach GIO, where it means the default timeout.
    if (left.count() <= 0) {
      // The call that would have consumed the floating arguments is not made, so they are sunk and
      // released here.
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return fail(push::kNotificationTimedOutText);
    }
    ErrorHolder error;
    // GIO checks the reply against reply_type and turns a mismatch into an error, which lets
    // callers unpack the reply without testing its type.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, destination, path, interface, method, args, G_VARIANT_TYPE(reply_type),
        G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(left.count()), nullptr, &error.error);
    if (reply) return reply;
    if (error.timed_out()) return fail(push::kNotificationTimedOutText);
    // Written only for failures other than a timeout, so the caller has to start it at false.
    if (absent) {
      *absent = g_error_matches(error.error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(error.error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    }
    return fail(push::kNotificationDeliveryFailedText);
  }

  // A reference to the bus connection, made on first use and after the bus closed it, within
  // `deadline` (a bus that accepts and never answers cannot hold a command up). The lock is
  // never held while connecting, nor while waiting for the loop thread.
  GDBusConnection* connect(std::chrono::steady_clock::time_point deadline, bool& timed_out) {
    GDBusConnection* stale = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (connection_ && !g_dbus_connection_is_closed(connection_)) {
        // The extra reference keeps the connection alive for this caller even if another thread
        // replaces connection_ meanwhile.
        return static_cast<GDBusConnection*>(g_object_ref(connection_));
      }
      if (connection_) {
        unsubscribe(connection_, subscriptions_);
        stale = connection_;
        connection_ = nullptr;
      }
    }
    if (stale) g_object_unref(stale);

    const auto address = session_bus_address();
    // timed_out stays as it was, so a missing bus address is reported as a failed delivery and not
    // as a timeout.
    if (!address) return nullptr;
    GDBusConnection* fresh = open_connection(*address, deadline, timed_out);
    if (!fresh) return nullptr;
    // Subscribed before the owner is asked, so no change of owner can slip between the two.
    const auto subscriptions = subscribe(fresh);
    std::string owner;
    // An error other than a timeout leaves the owner empty and the connection in use: the service
    // may not be running yet, and NameOwnerChanged fills the owner in when it starts.
    auto named = call_on(fresh, kBusDaemon, "/org/freedesktop/DBus", kBusDaemon, "GetNameOwner",
                         g_variant_new("(s)", kBusName), "(s)", deadline);
    if (named) {
      const gchar* unique = nullptr;
      g_variant_get(*named, "(&s)", &unique);
      // Copied before the unref, because the string lies inside the reply.
      owner = unique;
      g_variant_unref(*named);
    } else if (named.error() == push::kNotificationTimedOutText) {
      timed_out = true;
      unsubscribe(fresh, subscriptions);
      g_object_unref(fresh);
      return nullptr;
    }

    std::lock_guard lock(mutex_);
    // Two callers may connect at once since the lock is not held meanwhile. The later one drops
    // its connection and shares the first, which keeps the tables tied to a single connection.
    if (connection_) {  // another caller connected meanwhile
      unsubscribe(fresh, subscriptions);
      g_object_unref(fresh);
    } else {
      connection_ = fresh;
      subscriptions_ = subscriptions;
      // Ids of an earlier connection may name another program's notifications by now.
      forget_all();
      owner_ = std::move(owner);
    }
    // The member keeps one reference and the caller gets another.
    return static_cast<GDBusConnection*>(g_object_ref(connection_));
  }

  // The session bus as GIO would find it, without starting one.
  static std::optional<std::string> session_bus_address() {
    // An empty variable counts as unset.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
      return std::string(address);
    // With XDG_RUNTIME_DIR at /run/user/1000 and a socket in place, the address becomes
    // unix:path=/run/user/1000/bus. A relative directory is ignored.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
      const auto socket = std::filesystem::path(runtime) / "bus";
      std::error_code ec;
      if (std::filesystem::is_socket(socket, ec)) return "unix:path=" + socket.string();
    }
    return std::nullopt;
  }

  // A private connection (losing the bus must not end the process, as the shared one would),
  // set up on the loop thread and given up at `deadline`.
  GDBusConnection* open_connection(const std::string& address,
                                   std::chrono::steady_clock::time_point deadline,
                                   bool& timed_out) {
    using Job = ConnectJob;
    auto job = std::make_shared<Job>(address);
    auto result = job->done.get_future();
    // The loop's own reference, released by the completion, which runs even when cancelled.
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
          auto* held = static_cast<std::shared_ptr<Job>*>(data);
          // Called on the loop thread because the completion goes to the context that is the
          // default where the operation starts. The two flags log in as a client and register with
          // the bus, which gives the connection its unique name.
          g_dbus_connection_new_for_address(
              (*held)->address.c_str(),
              static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
              nullptr, (*held)->cancellable, &DbusNotifier::on_connected, held);
          return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<Job>(job));
    // A ready result may be null, which is a failure and no timeout. The wait must not take place
    // on the loop thread, since the completion could not run there before the deadline.
    if (result.wait_until(deadline) == std::future_status::ready) return result.get();
    std::lock_guard lock(job->mutex);
    // The completion may have delivered between the end of the wait and the lock. Without this
    // second look its connection would be left in the promise and leak.
    if (result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return result.get();
    job->abandoned = true;
    // Cancelling brings the completion on early, and that releases the loop's share of the job.
    g_cancellable_cancel(job->cancellable);
    timed_out = true;
    return nullptr;
  }

  static void on_connected(GObject*, GAsyncResult* outcome, gpointer data) {
    // Takes back the heap-allocated pointer, so each return frees it. It is declared before the
    // lock, so the mutex is released before the job can be destroyed.
    std::unique_ptr<std::shared_ptr<ConnectJob>> held(
        static_cast<std::shared_ptr<ConnectJob>*>(data));
    ErrorHolder error;
    // Null on failure, cancellation included; the promise passes it on as such.
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(outcome, &error.error);
    std::lock_guard lock((*held)->mutex);
    if ((*held)->abandoned) {
      if (connection) g_object_unref(connection);
      return;
    }
    (*held)->done.set_value(connection);
  }

  using Subscriptions = std::array<guint, 4>;

  // Signals are delivered to the context that subscribes, so this runs on the loop thread. The
  // sender must be the service's bus name; the bus tells when that name changes owner.
  Subscriptions subscribe(GDBusConnection* connection) {
    // May live on the stack because the function waits until the loop thread is done with it.
    struct Job {
      DbusNotifier* self;
      GDBusConnection* connection;
      Subscriptions result;
      std::promise<void> done;
    } job{this, connection, {}, {}};
    auto done = job.done.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<Job*>(data);
          j->result[0] = g_dbus_connection_signal_subscribe(
              j->connection, kBusName, kInterface, "ActionInvoked", kObjectPath, nullptr,
              G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotifier::on_action, j->self, nullptr);
          j->result[1] = g_dbus_connection_signal_subscribe(
              j->connection, kBusName, kInterface, "NotificationClosed", kObjectPath, nullptr,
              G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotifier::on_closed, j->self, nullptr);
          j->result[3] = g_dbus_connection_signal_subscribe(
              j->connection, kBusName, kInterface, "ActivationToken", kObjectPath, nullptr,
              G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotifier::on_activation_token, j->self, nullptr);
          // The bus name as first argument limits the signal to changes of this one name. The slot
          // numbers carry no meaning: unsubscribe goes through all four.
          j->result[2] = g_dbus_connection_signal_subscribe(
              j->connection, kBusDaemon, kBusDaemon, "NameOwnerChanged", "/org/freedesktop/DBus",
              kBusName, G_DBUS_SIGNAL_FLAGS_NONE, &DbusNotifier::on_owner_changed, j->self,
              nullptr);
          j->done.set_value();
          return G_SOURCE_REMOVE;
        },
        &job);
    done.wait();
    return job.result;
  }

  static void unsubscribe(GDBusConnection* connection, Subscriptions subscriptions) {
    for (guint id : subscriptions) g_dbus_connection_signal_unsubscribe(connection, id);
  }

  // Caller holds `mutex_`. A restarted server numbers its notifications from 1 again.
  void forget_all() {
    // A kept token could otherwise be matched to a new notification that got the same number.
    activation_token_ = {};
    server_ids_.clear();
    shown_.clear();
  }

  // The bus routes a signal addressed to us whoever sends it; only the service's current
  // owner counts. Caller holds `mutex_`.
  bool from_service(const gchar* sender) const {
    // Senders appear under their unique name, such as ":1.42", which is why the owner is stored in
    // that form. With no owner known, nothing passes.
    return sender && !owner_.empty() && owner_ == sender;
  }

  static void on_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self) {
    // Unpacking with a format that does not fit the value is a programming error to GLib, so the
    // type is tested before g_variant_get, here and in the other handlers.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const gchar* name = nullptr;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &old_owner, &new_owner);
    if (std::string_view(name) != kBusName) return;
    auto* notifier = static_cast<DbusNotifier*>(self);
    std::lock_guard lock(notifier->mutex_);
    // Empty when the service has quit, after which from_service refuses signals until a new owner
    // appears. The forgotten notifications are not reported as dismissed.
    notifier->owner_ = new_owner;
    notifier->forget_all();
  }

  void remember(guint32 server_id, const push::NotificationRequest& request) {
    std::lock_guard lock(mutex_);
    // The service may give a replacement a new number. If "chat-7" moves from 12 to 15, entry 12
    // goes, so a late signal about it finds nothing.
    if (auto old = server_ids_.find(request.id); old != server_ids_.end()) {
      if (old->second != server_id) shown_.erase(old->second);
    }
    server_ids_[request.id] = server_id;
    // Beyond the limit the lowest numbers are dropped first, as the map is ordered by number.
    // Signals about a dropped notification are then ignored.
    shown_[server_id] = Shown{request.id, request.user_info};
    while (shown_.size() > kMaxTracked) forget(shown_.begin());
  }

  void forget(std::map<guint32, Shown>::iterator it) {
    // The id is removed only while it still points at this number, so that dropping an old entry
    // cannot cut off a newer notification with the same id.
    if (auto ids = server_ids_.find(it->second.id);
        ids != server_ids_.end() && ids->second == it->first) {
      server_ids_.erase(ids);
    }
    shown_.erase(it);
  }

  // A daemon on Wayland sends the token with which the clicked notification's window may take
  // the focus just before the action itself.
  static void on_activation_token(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 server_id = 0;
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &server_id, &token);
    auto* notifier = static_cast<DbusNotifier*>(self);
    std::lock_guard lock(notifier->mutex_);
    // A token for a notification that is not in the table is ignored, so it cannot displace one
    // that is waiting for its click.
    if (!notifier->from_service(sender) || !notifier->shown_.contains(server_id)) return;
    // One no compositor would issue is dropped; the click still comes.
    if (!usable_activation_token(token)) return;
    // One token is kept at a time, a later one replacing it, and it is copied because the signal's
    // memory is only borrowed.
    notifier->activation_token_ = {server_id, token};
  }

  static void on_action(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
    guint32 server_id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &server_id, &action);
    auto* notifier = static_cast<DbusNotifier*>(self);
    // Payload and token are taken out under the lock and used after it. The callbacks can
    // therefore call withdraw, which locks the same mutex, without a deadlock.
    std::optional<Json> user_info;
    std::string token;
    {
      std::lock_guard lock(notifier->mutex_);
      if (!notifier->from_service(sender)) return;
      if (auto it = notifier->shown_.find(server_id); it != notifier->shown_.end()) {
        user_info = it->second.user_info;
      }
      if (notifier->activation_token_.first == server_id) {
        token = std::move(notifier->activation_token_.second);
      }
      // Cleared by an action on any notification, so a token is used at most once and does not
      // linger for a later click.
      notifier->activation_token_ = {};
    }
    if (!user_info) return;
    // Handed over before the click, so that it is at hand when the click handler brings a window
    // forward.
    if (!token.empty() && notifier->settings_.on_activation_token) {
      notifier->settings_.on_activation_token(std::move(token));
    }
    // The entry stays in the tables after a click; closing, withdrawing or replacing it is what
    // removes it. The action's key is not compared, as post offers just "default".
    if (notifier->callbacks_.on_click) notifier->callbacks_.on_click(*user_info);
  }

  static void on_closed(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                        const gchar*, GVariant* parameters, gpointer self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 server_id = 0;
    guint32 reason = 0;
    // The reason is unpacked but not used: a timeout and a dismissal by the user are reported
    // alike.
    g_variant_get(parameters, "(uu)", &server_id, &reason);
    auto* notifier = static_cast<DbusNotifier*>(self);
    std::optional<std::string> id;
    {
      std::lock_guard lock(notifier->mutex_);
      if (!notifier->from_service(sender)) return;
      if (auto it = notifier->shown_.find(server_id); it != notifier->shown_.end()) {
        // Copied first, because forget destroys the entry that holds it.
        id = it->second.id;
        notifier->forget(it);
      }
    }
    if (id && notifier->callbacks_.on_dismiss) notifier->callbacks_.on_dismiss(*id);
  }

  // Constant after construction, so both threads read settings and callbacks without the lock.
  const DbusNotifierSettings settings_;
  const push::NotifierCallbacks callbacks_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;

  std::mutex mutex_;  // the connection and the two tables; never held across a call
  GDBusConnection* connection_ = nullptr;
  Subscriptions subscriptions_{};
  std::string owner_;  // the service's unique bus name, empty while nobody owns it
  // Request id to server number, for replacing and withdrawing.
  std::map<std::string, guint32> server_ids_;
  // Server number to request, for signals, which carry the number alone.
  std::map<guint32, Shown> shown_;
  std::pair<guint32, std::string> activation_token_;  // the latest, for its notification
};

}  // namespace

// The last reference must not be dropped inside a callback: the destructor joins the loop thread,
// and a thread cannot join itself.
std::shared_ptr<push::Notifier> make_dbus_notifier(DbusNotifierSettings settings,
                                                   push::NotifierCallbacks callbacks) {
  return std::make_shared<DbusNotifier>(std::move(settings), std::move(callbacks));
}

}  // namespace tavelo::platform
