#include "shell_app.h"

#include <qpa/qplatformnativeinterface.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QWindow>
#include <algorithm>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "activation_token.h"
#include "app_scheme.h"
#include "autostart.h"
#include "config/capability_table.h"
#include "dbus_notifier.h"
#include "http/connection_reuse.h"
#include "interface_language.h"
#include "lib/dispatcher.h"
#include "notification_permission/notification_permission.h"
#include "page_bridge.h"
#include "page_notifications.h"
#include "product_icon.h"
#include "product_name.h"
#include "qt_accessibility.h"
#include "qt_system_proxy.h"
#include "qt_window.h"
#include "scheme_registration.h"
#include "sway_ipc.h"
#include "system_wake.h"
#include "updater.h"
#include "url_opener.h"
#include "wayland_activation.h"
#include "web_profile_location.h"
#include "xdg_paths.h"

// The shell's resources live in a static library, so they are brought in by hand.
static void init_shell_resources() { Q_INIT_RESOURCE(shell); }

// QtDBus's hook on the method calls made to this process's objects, run on the main thread just
// before a call reaches its object. Exported by QtDBus, though in no public header.
QT_BEGIN_NAMESPACE
void qDBusAddSpyHook(void (*hook)(const QDBusMessage&));
QT_END_NAMESPACE

namespace tavelo::shell {

namespace dl = desktop_lifecycle;

namespace {

// Where the latest tray host asked for the menu (a StatusNotifierItem's ContextMenu(x, y), as
// swaybar asks): Qt passes on only that it was asked. Main thread.
std::optional<QPoint> menu_asked_at;

void note_menu_request(const QDBusMessage& call) {
  if (call.member() != QLatin1String("ContextMenu") ||
      call.interface() != QLatin1String("org.kde.StatusNotifierItem")) {
    return;
  }
  const QList<QVariant> args = call.arguments();
  if (args.size() == 2) menu_asked_at = QPoint(args[0].toInt(), args[1].toInt());
}

// How often, and how far apart, sway is asked to move the menu before it has mapped it.
constexpr int kSwayMoveTries = 20;
constexpr int kSwayMoveGapMs = 30;

// How long the desktop has to give the window the focus before the window asks for attention.
constexpr int kActivationWaitMs = 500;

// Window requests on the real window; they fail only when the window is gone.
class QtWindowRequests final : public dl::WindowRequests {
 public:
  QtWindowRequests(MainWindow* window, std::function<std::string()> take_activation_token)
      : window_(window), take_activation_token_(std::move(take_activation_token)) {}
  Result<void> unminimize() override {
    if (!window_) return fail("window is gone");
    if (window_->isMinimized()) window_->keep_on_screens();
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    return {};
  }
  Result<void> show() override {
    if (!window_) return fail("window is gone");
    if (!window_->isVisible()) window_->keep_on_screens();
    window_->show();
    return {};
  }
  Result<void> hide() override {
    if (!window_) return fail("window is gone");
    window_->hide();
    return {};
  }
  Result<void> set_focus() override {
    if (!window_) return fail("window is gone");
    window_->raise();
    const std::string token = take_activation_token_();
    QWindow* handle = window_->windowHandle();
    // Wayland gives the focus only with a token; without one Qt asks in vain.
    if (!handle || !activate_with_token(*handle, token)) window_->activateWindow();
    // A desktop that gives no focus without a token (GNOME) or refuses the one it got (Plasma)
    // is asked at least to show that the window wants the user, so the user sees where the
    // click went. The alert ends when the window becomes active.
    QTimer::singleShot(kActivationWaitMs, window_, [window = window_] {
      if (!window || !window->isVisible() || window->isMinimized() || window->isActiveWindow()) {
        return;
      }
      // Qt's alert does nothing on Wayland.
      QWindow* shown = window->windowHandle();
      if (!shown || !ask_for_attention(*shown)) QApplication::alert(window, 0);
    });
    return {};
  }
  Result<void> minimize() override {
    if (!window_) return fail("window is gone");
    window_->showMinimized();
    return {};
  }

 private:
  QPointer<MainWindow> window_;
  std::function<std::string()> take_activation_token_;
};

class QtWebview final : public dl::Webview {
 public:
  QtWebview(std::string label, QWebEnginePage* page) : label_(std::move(label)), page_(page) {}
  std::string_view label() const override { return label_; }
  std::string url() const override { return page_ ? page_->url().toString().toStdString() : ""; }
  void eval(std::string script) override {
    if (page_) page_->runJavaScript(QString::fromStdString(script), QWebEngineScript::MainWorld);
  }

 private:
  std::string label_;
  QPointer<QWebEnginePage> page_;
};

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// qwebchannel.js and the bridge in one function scope: the namespace object is the only global.
QWebEngineScript bridge_script() {
  QWebEngineScript script;
  script.setName(QStringLiteral("tavelo-bridge"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(QStringLiteral("(function () {\n") +
                       read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                       QStringLiteral("\n") + read_resource(QStringLiteral(":/tavelo/bridge.js")) +
                       QStringLiteral("\n})();\n"));
  return script;
}

}  // namespace

ShellApp::ShellApp(ApplicationContext context, std::vector<std::string> args,
                   async::Runtime& runtime)
    : context_(std::move(context)),
      args_(std::move(args)),
      runtime_(runtime),
      main_queue_(std::make_shared<MainThreadQueue>(this)) {
  init_shell_resources();
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(product_icon());
  translations_.apply(stored_interface_language(context_.config.metadata.identifier));
}

ShellApp::~ShellApp() {
  // Whatever still holds a reply channel or posts an event answers into nothing from here on.
  main_queue_->close();
  // Stopped already when start-up got as far as the state objects.
  runtime_.shutdown();
  announcer_.reset();
  // Pages go before their profile.
  delete tray_;
  delete tray_menu_;
  delete main_window_;
  delete profile_;
}

Result<SingleInstance::Outcome> ShellApp::register_single_instance(const LaunchEnvironment& launch,
                                                                   SecondLaunchCallback callback) {
  second_launch_ = std::move(callback);
  SingleInstanceOptions options;
  options.lock = web_profile_lock(context_.config.package.technical_name);
  // The launcher's token: for the running instance's window, or for this process's own.
  options.activation_token = launch.activation_token;
  set_activation_token(launch.activation_token);
  options.restarted = launch.restarted;
  single_instance_ = new SingleInstance(std::move(options), this);
  char cwd[4096];
  const std::string dir = ::getcwd(cwd, sizeof cwd) ? cwd : "";
  return single_instance_->acquire(
      args_, dir, [this](std::vector<std::string> args, std::string where, std::string token) {
        // The window the callback shows may take the focus with the later launch's token.
        set_activation_token(std::move(token));
        // Deep links among a later launch's arguments go to the deep-link facility only.
        handle_deep_links(args, true);
        boost::asio::post(runtime_.executor(),
                          [this, args = std::move(args), where = std::move(where)]() mutable {
                            if (second_launch_)
                              second_launch_(*this, std::move(args), std::move(where));
                          });
      });
}

void ShellApp::register_deep_link() {
  deep_link_ = true;
  handle_deep_links(args_, false);
  if (dl::native_lifecycle_test_enabled()) return;
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return;
  // The icon first, so that the entry never names one the theme lacks.
  icon_file_ = install_product_icon(platform::xdg_data_home(), desktop_entry_id());
  (void)platform::register_url_scheme(platform::SchemeRegistration{
      desktop_entry_id(), context_.config.metadata.product_name, icon_name(),
      std::string(path, static_cast<size_t>(n)), deep_link_scheme()});
}

const std::string& ShellApp::desktop_entry_id() const {
  return context_.config.package.technical_name;
}

std::string ShellApp::icon_name() const { return icon_file_ ? desktop_entry_id() : std::string(); }

std::string ShellApp::notification_icon() const {
  // Not every notification daemon looks into the user's icon theme; every one reads a file.
  if (icon_file_)
    return QUrl::fromLocalFile(QString::fromStdString(icon_file_->string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
  return desktop_entry_id();
}

void ShellApp::register_opener() { opener_ = true; }
void ShellApp::register_dialog() { dialog_ = true; }
void ShellApp::register_updater(std::function<void(QNetworkRequest&)> route_request) {
  std::error_code ec;
  auto program = std::filesystem::canonical("/proc/self/exe", ec);
  const auto& config = context_.config;
  updater_ =
      new Updater(UpdaterOptions{config.updater.endpoints, context_.settings.update_host,
                                 config.updater.public_key, config.metadata.version,
                                 config.package.technical_name,
                                 ec ? std::filesystem::path() : program, std::move(route_request)},
                  runtime_, this);
}
void ShellApp::register_process() { process_ = true; }
void ShellApp::register_notification() { notification_ = true; }

void ShellApp::handle_deep_links(const std::vector<std::string>& args, bool emit) {
  if (!deep_link_) return;
  const std::string prefix = deep_link_scheme() + ":";
  std::vector<std::string> urls;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind(prefix, 0) == 0) urls.push_back(args[i]);
  }
  if (urls.empty()) return;
  {
    std::lock_guard lock(deep_links_mutex_);
    deep_links_ = urls;
  }
  if (emit) emit_event("deep-link://new-url", Json(urls));
}

std::string ShellApp::deep_link_scheme() const {
  const auto& schemes = context_.config.deep_link.schemes;
  return schemes.empty() ? std::string("tavelo") : schemes.front();
}

std::vector<std::string> ShellApp::current_deep_links() const {
  std::lock_guard lock(deep_links_mutex_);
  return deep_links_;
}

namespace {
// The system's notification permission as the program reports it, answered on the main thread.
async::Task<void> read_notification_permission(
    const push::PushState& push, std::shared_ptr<MainThreadQueue> queue,
    std::function<void(std::optional<std::string>)> done) {
  auto state = co_await notification_permission::notification_permission(push, false);
  std::optional<std::string> text;
  if (state) text = *state;
  queue->post([done = std::move(done), text = std::move(text)] { done(text); });
}
}  // namespace

void ShellApp::follow_notification_permission(const std::string& reply_body) {
  const Json state = Json::parse(reply_body, nullptr, false);
  if (page_notifications_ && state.is_string()) {
    page_notifications_->apply_permission(state.get<std::string>());
  }
}

void ShellApp::add_page_notifications(AppPage& page) {
  QUrl origin;
  origin.setScheme(config::kAppScheme);
  origin.setHost(config::kAppHost);
  platform::DbusNotifierSettings settings;
  settings.desktop_entry = desktop_entry_id();
  settings.app_icon = notification_icon();
  // Queued like the click's show that follows it, so the show finds the token.
  settings.on_activation_token = [this, queue = main_queue_](std::string token) {
    queue->post(
        [this, token = std::move(token)]() mutable { set_activation_token(std::move(token)); });
  };
  PageNotifications::Options options{
      [settings](push::NotifierCallbacks callbacks) {
        return platform::make_dbus_notifier(settings, std::move(callbacks));
      },
      runtime_.blocking_executor(),
      [this](std::function<void(std::optional<std::string>)> done) {
        runtime_.spawn(read_notification_permission(states_->push, main_queue_, std::move(done)));
      },
      // As a click on the program's own notifications does.
      [this] { dl::show_main_window(*this); }};
  page_notifications_ = new PageNotifications(profile_, &page, origin, std::move(options));
  page.set_notification_request_handler([this] {
    if (page_notifications_) page_notifications_->answer_request();
  });
}

void ShellApp::create_main_window() {
  const config::WindowDefinition& def = context_.config.main_window;
  const std::string& profile_name = context_.config.package.technical_name;
  profile_ = new QWebEngineProfile(QString::fromStdString(profile_name));
  // After the engine's own observer, which the first profile starts.
  accessibility_switch_ = new AccessibilitySwitch(this);
  // Where the engine put them under the technical name, pinned: users' data stays there once
  // the application bears the product's name, and the single-instance lock sits beside it.
  profile_->setPersistentStoragePath(
      QString::fromStdString(web_profile_directory(profile_name).string()));
  profile_->setCachePath(
      QString::fromStdString(web_profile_cache_directory(profile_name).string()));
  profile_->installUrlSchemeHandler(
      config::kAppScheme, new AppSchemeHandler(*context_.assets, context_.html_policy, profile_));

  auto* page = new AppPage(
      profile_, [this](const QUrl& url) { open_navigation_target(url); },
      [this](const QUrl& url) {
        // Awaited for its answer off the main thread; nobody waits for the result.
        std::thread([target = browser_target(url.toString(QUrl::FullyEncoded).toStdString())] {
          (void)platform::open_with_default_application(target);
        }).detach();
      },
      nullptr);
  page->scripts().insert(bridge_script());
  if (notification_ && states_) add_page_notifications(*page);
  answer_proxy_sign_in(*page);
  if (page_setup_) page_setup_(*page);

  page_ = page;
  bridge_ = new PageBridge(
      [this](const QString& command, const QString& args, PageBridge::Answer answer) {
        handle_invoke(command, args, std::move(answer));
      },
      [this](const QString& lang) { handle_interface_language(lang); },
      [this](const QString& text) {
        // Nobody to hear it without assistive technology.
        if (bridge_allowed() && announcer_ && accessibility_switch_->on())
          announcer_->announce(text);
      },
      this);
  connect(page, &AppPage::document_navigation_accepted, bridge_, &PageBridge::document_leaving);
  // After a sleep or a network change the engine opens new connections and the page asks its
  // realtime server whether it still hears it.
  new SystemWake(
      [this](const std::string& cause) {
        http::forget_kept_connections();
        emit_event("tavelo-system-wake", Json{{"cause", cause}});
      },
      this);
  channel_ = new QWebChannel(page);
  channel_->registerObject(QStringLiteral("tavelo_bridge"), bridge_);
  page->setWebChannel(channel_, QWebEngineScript::MainWorld);

  main_window_ = new MainWindow(page, [this] {
    if (!window_event_handler_) return false;
    switch (window_event_handler_(*this, context_.config.main_window.label,
                                  dl::WindowEvent::close_requested)) {
      case dl::EventOutcome::default_handling:
        return false;
      case dl::EventOutcome::prevented:
        return true;
      case dl::EventOutcome::quit:
        exit(0);
        return true;
    }
    return false;
  });
  page->setParent(main_window_->view());
  announcer_ = std::make_unique<Announcer>(main_window_);
  name_page_focus_on_return(main_window_->view());
  main_window_->setWindowTitle(QString::fromStdString(def.title));
  main_window_->fit_first_window({def.initial_size.width, def.initial_size.height},
                                 {def.minimum_size.width, def.minimum_size.height});
  if (def.maximum_size) {
    main_window_->setMaximumSize(def.maximum_size->width, def.maximum_size->height);
  }
  main_requests_ =
      std::make_unique<QtWindowRequests>(main_window_, [this] { return take_activation_token(); });
  main_webview_ = std::make_unique<QtWebview>(def.label, page);

  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    if (page_load_hook_) {
      page_load_hook_(*main_webview_, {dl::PageLoadKind::started, main_webview_->url()});
    }
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
    if (page_load_hook_) {
      page_load_hook_(*main_webview_, {dl::PageLoadKind::finished, main_webview_->url()});
    }
  });

  QUrl url;
  url.setScheme(config::kAppScheme);
  url.setHost(config::kAppHost);
  url.setPath(QStringLiteral("/") + QString::fromStdString(def.content));
  sign_in_to_proxy_first(*page, [page, url] { page->load(url); });
}

int ShellApp::run() {
  create_main_window();
  // Before the tray: its hosts read the item's title from the application's name.
  take_product_name(context_.config.metadata.product_name);
  QTimer::singleShot(0, this, [this] {
    if (!setup_hook_) return;
    Result<void> setup = setup_hook_(*this);
    if (!setup) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                   setup.error().c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
  });
  return QApplication::exec();
}

dl::WindowRequests* ShellApp::window(std::string_view label) {
  if (label == context_.config.main_window.label && main_window_) return main_requests_.get();
  return nullptr;
}

bool ShellApp::bridge_allowed() const {
  return main_window_ && AppPage::is_app_origin(main_window_->view()->page()->url());
}

void ShellApp::handle_interface_language(const QString& lang) {
  if (!bridge_allowed()) return;
  const InterfaceLanguage language = interface_language_from(lang.toStdString());
  if (page_) page_->set_interface_language(language);
  translations_.apply(language);
  const std::string_view tag = language_tag(language);
  QLocale::setDefault(QLocale(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size()))));
  const auto file = interface_language_file(context_.config.metadata.identifier);
  if (read_interface_language(file) != language) store_interface_language(file, language);
}

std::optional<std::int64_t> ShellApp::service_time() const {
  if (!states_ || !states_->auth.services) return std::nullopt;
  return states_->auth.services->service_clock->now_unix_ms();
}

void ShellApp::handle_invoke(const QString& command, const QString& args,
                             PageBridge::Answer answer) {
  // Through the queue: a command may answer after the shell has gone, and the queue drops it.
  const std::string name = command.toStdString();
  const bool permission_read = name == "tavelo_notification_permission";
  ReplyChannel reply(
      [this, permission_read, queue = main_queue_, answer = std::move(answer)](IpcReply result) {
        queue->post([this, permission_read, answer, result = std::move(result)] {
          // The page's own notification permission follows what the program reports.
          if (permission_read && result.ok) follow_notification_permission(result.body);
          answer(result.ok, result.body, service_time());
        });
      });
  const bool platform = name.rfind("plugin:", 0) == 0;
  // Platform commands answer to the capability table, which also judges the page; the program's
  // own commands only to the page being ours.
  if (!platform && !bridge_allowed()) {
    reply.send(IpcReply::error("IPC call rejected: the page is not the application's own"));
    return;
  }
  Json parsed = Json::parse(args.toStdString(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    reply.send(IpcReply::error("invalid args for command " + name + ": expected a JSON object"));
    return;
  }
  if (platform) {
    // The bridge lives in the main frame of window "main" only, so that frame is the caller.
    const std::string page_url =
        main_window_ ? main_window_->view()->page()->url().toString().toStdString() : "";
    auto url = parsed.find("url");
    std::optional<std::string> url_argument;
    if (url != parsed.end() && url->is_string()) url_argument = url->get<std::string>();
    auto allowed = config::check_platform_call(
        context_.capabilities,
        {name, context_.config.main_window.label, page_url,
         url_argument ? std::optional<std::string_view>(*url_argument) : std::nullopt});
    if (!allowed) {
      reply.send(IpcReply::error(allowed.error()));
      return;
    }
    platform_command(name, parsed, std::move(reply));
    return;
  }
  IpcRequest request{name, std::move(parsed), this, std::move(reply)};
  if (!dispatcher_ || !dispatcher_(request)) {
    request.reply.send(IpcReply::error(command_not_found_text(name)));
  }
}

void ShellApp::platform_command(const std::string& command, const Json& args, ReplyChannel reply) {
  auto text_arg = [&](const char* key) -> std::optional<std::string> {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto from = [](const Result<void>& result) {
    return result ? IpcReply::value(Json(nullptr)) : IpcReply::error(result.error());
  };
  if (command.rfind("plugin:autostart|", 0) == 0 && autostart_) {
    if (command == "plugin:autostart|enable") return reply.send(from(autostart_->enable()));
    if (command == "plugin:autostart|disable") return reply.send(from(autostart_->disable()));
    if (command == "plugin:autostart|is_enabled")
      return reply.send(IpcReply::value(Json(autostart_->is_enabled())));
  }
  if (command == "plugin:opener|open_url" && opener_) {
    // The capability check has admitted the URL against the opener's scope. The opener is
    // awaited for its answer, off the main thread.
    auto url = text_arg("url");
    if (!url) return reply.send(IpcReply::error("invalid args `url` for command `open_url`"));
    std::thread([url = browser_target(std::move(*url)), from, reply = std::move(reply)]() mutable {
      reply.send(from(platform::open_with_default_application(url)));
    }).detach();
    return;
  }
  if (command == "plugin:process|restart" && process_) {
    restart();
    return reply.send(IpcReply::value(Json(nullptr)));
  }
  if (command == "plugin:deep-link|get_current" && deep_link_) {
    auto urls = current_deep_links();
    return reply.send(IpcReply::value(urls.empty() ? Json(nullptr) : Json(urls)));
  }
  if (notification_ && (command == "plugin:notification|is_permission_granted")) {
    // The desktop's notification service asks no permission of its clients.
    return reply.send(IpcReply::value(Json(true)));
  }
  if (notification_ && (command == "plugin:notification|request_permission" ||
                        command == "plugin:notification|permission_state")) {
    return reply.send(IpcReply::value(Json("granted")));
  }
  if (command == "plugin:notification|notify" && notification_) {
    auto title = text_arg("title").value_or(context_.config.metadata.product_name);
    auto body = text_arg("body").value_or("");
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromStdString(desktop_entry_id()));
    call << QString::fromStdString(context_.config.metadata.product_name) << 0u
         << QString::fromStdString(notification_icon()) << QString::fromStdString(title)
         << QString::fromStdString(body) << QStringList() << hints << -1;
    if (!QDBusConnection::sessionBus().send(call)) {
      return reply.send(IpcReply::error("notifications are not available"));
    }
    return reply.send(IpcReply::value(Json(nullptr)));
  }
  if (updater_) {
    if (command == "plugin:updater|check") return updater_->check(args, std::move(reply));
    if (command == "plugin:updater|download_and_install") {
      return updater_->download_and_install(
          args, std::move(reply),
          [this](const std::string& event, const Json& payload) { emit_event(event, payload); });
    }
    if (command == "plugin:resources|close") return reply.send(updater_->close(args));
  }
  const auto bar = command.find('|');
  reply.send(IpcReply::error(
      "plugin " + command.substr(7, bar == std::string::npos ? std::string::npos : bar - 7) +
      " does not offer " + (bar == std::string::npos ? command : command.substr(bar + 1)) +
      " on this desktop"));
}

Result<void> ShellApp::register_autostart(const std::string& app_name,
                                          std::vector<std::string> arguments) {
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return fail("could not resolve the program path: " + ec.message());
  auto made = platform::Autostart::create(
      {app_name, context_.config.metadata.product_name, icon_name(), exe, std::move(arguments)});
  if (!made) return made.failure();
  autostart_ = std::make_unique<platform::Autostart>(std::move(made).value());
  return {};
}

Result<void> ShellApp::add_tray(TraySpec spec) {
  if (tray_) return fail("the tray icon exists already");
  tray_spec_ = std::move(spec);
  tray_menu_ = new QMenu();
  // Where the menu is a window of its own (Wayland), its title names it.
  tray_menu_->setWindowTitle(QString::fromStdString(tray_spec_.tooltip) +
                             QStringLiteral(" \u2013 Men\u00fc"));
  static bool noting_menu_requests = false;
  if (!std::exchange(noting_menu_requests, true)) qDBusAddSpyHook(&note_menu_request);
  for (const auto& entry : tray_spec_.menu) {
    if (entry.separator) {
      tray_menu_->addSeparator();
      continue;
    }
    QAction* action = tray_menu_->addAction(QString::fromStdString(entry.text));
    action->setObjectName(QString::fromStdString(entry.id));
    action->setEnabled(entry.enabled);
    connect(action, &QAction::triggered, this, [this, id = entry.id] {
      if (tray_spec_.on_menu) tray_spec_.on_menu(*this, id);
    });
  }
  make_tray_icon();
  watch_tray();
  return {};
}

void ShellApp::make_tray_icon() {
  delete tray_;
  // Qt makes the icon a StatusNotifierItem when a tray host is on the bus as it is made, else
  // an XEmbed icon, and never changes that later.
  tray_on_dbus_ = QDBusConnection::sessionBus().interface() &&
                  QDBusConnection::sessionBus().interface()->isServiceRegistered(
                      QStringLiteral("org.kde.StatusNotifierWatcher"));
  tray_ = new QSystemTrayIcon(QApplication::windowIcon());
  tray_->setObjectName(QString::fromStdString(tray_spec_.id));
  tray_->setToolTip(QString::fromStdString(tray_spec_.tooltip));
  tray_->setContextMenu(tray_menu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // A host that draws no menu of its own (swaybar) asks for it; an XEmbed tray has opened
    // it already.
    if (why == QSystemTrayIcon::Context && !tray_menu_->isVisible()) open_tray_menu();
    if (!tray_spec_.on_tray) return;
    using K = dl::TrayEventKind;
    using B = dl::MouseButton;
    switch (why) {
      case QSystemTrayIcon::Trigger:  // a left click, reported once the button is released
        tray_spec_.on_tray(*this, K::click, B::left, dl::ButtonState::up);
        break;
      case QSystemTrayIcon::DoubleClick:
        tray_spec_.on_tray(*this, K::double_click, B::left, dl::ButtonState::up);
        break;
      case QSystemTrayIcon::MiddleClick:
        tray_spec_.on_tray(*this, K::click, B::middle, dl::ButtonState::up);
        break;
      case QSystemTrayIcon::Context:
        tray_spec_.on_tray(*this, K::click, B::right, dl::ButtonState::up);
        break;
      default:
        break;
    }
  });
  tray_->show();
}

void ShellApp::open_tray_menu() {
  // At the host's point (the icon) where it gave one, else at the pointer.
  const QPoint at = std::exchange(menu_asked_at, std::nullopt).value_or(QCursor::pos());
  tray_menu_->popup(at);
  if (!in_sway_session()) return;
  // Under no window of the program's, the menu is a window of its own on Wayland, which sway
  // floats in the middle of the output: sway is asked to move it there, kept on the output.
  const QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QSize size = tray_menu_->sizeHint();
  QPoint place = at;
  if (screen) {
    const QRect room = screen->geometry();
    place.setX(
        std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
    place.setY(
        std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
  }
  const QString command =
      QStringLiteral("[pid=%1 title=\"^%2$\" floating] move absolute position %3 %4")
          .arg(QCoreApplication::applicationPid())
          .arg(QRegularExpression::escape(tray_menu_->windowTitle()))
          .arg(place.x())
          .arg(place.y());
  QTimer::singleShot(0, this, [this, command] { move_menu_on_sway(command, kSwayMoveTries); });
}

void ShellApp::move_menu_on_sway(const QString& command, int tries) {
  // Until sway has the menu's window; a menu closed meanwhile is left alone.
  if (!tray_menu_->isVisible() || run_sway_command(command) || tries <= 1) return;
  QTimer::singleShot(kSwayMoveGapMs, this,
                     [this, command, tries] { move_menu_on_sway(command, tries - 1); });
}

void ShellApp::watch_tray() {
  // A StatusNotifierItem host comes and goes with its watcher's bus name; an XEmbed tray with
  // the X screen's tray selection, which Qt's X11 platform reports.
  auto* watcher = new QDBusServiceWatcher(
      QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
      QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
      this);
  connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    // An icon made as an XEmbed icon stays one: a host that came later gets a new one.
    if (!tray_on_dbus_) make_tray_icon();
    tray_changed();
  });
  connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &ShellApp::tray_changed);
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    connect(QGuiApplication::platformNativeInterface(), SIGNAL(systemTrayWindowChanged(QScreen*)),
            this, SLOT(tray_changed()));
  }
}

void ShellApp::tray_changed() {
  // A window hidden in a tray that went away could not be reached again.
  if (main_window_ && !main_window_->isVisible() && !tray_available()) {
    if (main_requests_) (void)main_requests_->minimize();
  }
}

bool ShellApp::dialog_open() const {
  return open_dialogs_ > 0 || QGuiApplication::modalWindow() != nullptr;
}

bool ShellApp::tray_available() const { return tray_ && QSystemTrayIcon::isSystemTrayAvailable(); }

void ShellApp::set_activation_token(std::string token) {
  if (!platform::usable_activation_token(token)) return;
  std::lock_guard lock(activation_mutex_);
  activation_token_ = std::move(token);
}

std::string ShellApp::take_activation_token() {
  std::lock_guard lock(activation_mutex_);
  return std::exchange(activation_token_, {});
}

void ShellApp::exit(int code) {
  post_to_main([this, code] {
    // A launch from now on waits for this process to end instead of handing over to it.
    if (single_instance_) single_instance_->close();
    QApplication::exit(code);
  });
}

void ShellApp::restart() {
  post_to_main([this] {
    // The new process waits for this one to end, and with it the web engine's hold on the
    // profile, before it becomes the running instance; it does not hand over to this one.
    if (single_instance_) single_instance_->close();
    QStringList arguments;
    for (size_t i = 1; i < args_.size(); ++i) arguments << QString::fromStdString(args_[i]);
    QProcess next;
    next.setProgram(QApplication::applicationFilePath());
    next.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(restart_marker), QStringLiteral("1"));
    next.setProcessEnvironment(environment);
    next.startDetached();
    QApplication::exit(0);
  });
}

std::optional<std::vector<std::filesystem::path>> ShellApp::open_dialog(
    const OpenDialogOptions& options) {
  QStringList filters;
  for (const auto& [name, extensions] : options.filters) {
    QStringList patterns;
    for (const auto& ext : extensions)
      patterns << QStringLiteral("*.") + QString::fromStdString(ext);
    filters << QString::fromStdString(name) + " (" + patterns.join(' ') + ")";
  }
  const QString title = QString::fromStdString(options.title);
  // A dialog of the desktop's portal is no Qt window, so Qt does not see it as modal.
  ++open_dialogs_;
  const auto closed = qScopeGuard([this] { --open_dialogs_; });
  QStringList chosen;
  if (options.multiple) {
    chosen = QFileDialog::getOpenFileNames(main_window_, title, QString(), filters.join(";;"));
  } else {
    QString one = QFileDialog::getOpenFileName(main_window_, title, QString(), filters.join(";;"));
    if (!one.isEmpty()) chosen << one;
  }
  if (chosen.isEmpty()) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  for (const auto& path : chosen) paths.emplace_back(path.toStdString());
  return paths;
}

void ShellApp::pick_files(FileDialogRequest request, FileDialogDone done) {
  // The dialog runs its own loop on the main thread; the waiting task resumes from `done`.
  post_to_main([this, request = std::move(request), done = std::move(done)] {
    OpenDialogOptions options;
    options.multiple = request.multiple;
    options.filters.emplace_back(request.filter_name, request.extensions);
    done(open_dialog(options));
  });
}

void ShellApp::post_to_main(std::function<void()> work) { main_queue_->post(std::move(work)); }

Result<void> ShellApp::try_show_main_window() { return dl::desktop_show_main_window(*this); }

void ShellApp::show_main_window() {
  post_to_main([this] { dl::show_main_window(*this); });
}

void ShellApp::emit_event(std::string_view event, const Json& payload) {
  post_to_main([this, name = QString::fromUtf8(event.data(), static_cast<int>(event.size())),
                text = QString::fromStdString(payload.dump())] {
    if (bridge_) Q_EMIT bridge_->event(name, text);
  });
}

void ShellApp::open_navigation_target(const QUrl& target) {
  if (!opener_) return;
  const std::string url = target.toString(QUrl::FullyEncoded).toStdString();
  const std::string page_url =
      main_window_ ? main_window_->view()->page()->url().toString().toStdString() : "";
  const auto allowed = config::check_platform_call(
      context_.capabilities,
      {"plugin:opener|open_url", context_.config.main_window.label, page_url, url});
  if (!allowed) return;
  std::thread([url = browser_target(url)] {
    (void)platform::open_with_default_application(url);
  }).detach();
}

Result<void> ShellApp::open_url(std::string_view url) {
  // Called on the main thread by synchronous commands: an opener that stays in the foreground
  // holds the window only for the short wait that catches an opener failing at once.
  return platform::start_default_application(browser_target(std::string(url)));
}

async::Task<Result<void>> ShellApp::async_open_url(std::string url) {
  return platform::async_open_with_default_application(browser_target(std::move(url)));
}

void ShellApp::eval_in_main(std::string script) {
  post_to_main([this, script = std::move(script)]() mutable {
    if (main_webview_) main_webview_->eval(std::move(script));
  });
}

std::filesystem::path ShellApp::app_data_dir() {
  return platform::xdg_data_home() / context_.config.metadata.identifier;
}

}  // namespace tavelo::shell
