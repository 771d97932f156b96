#include "run.h"

#include <pthread.h>

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "app_scheme.h"
#include "async/runtime.h"
#include "auth/session_keeping.h"
#include "auth/session_services.h"
#include "automation/automation_state.h"
#include "automation/grant_lifecycle.h"
#include "call_diagnostics/page_load_hook.h"
#include "context.h"
#include "dbus_notifier.h"
#include "desktop_lifecycle/lifecycle.h"
#include "documents/documents_connector_state.h"
#include "interface_language.h"
#include "launch_environment.h"
#include "lib/app_states.h"
#include "lib/dispatcher.h"
#include "lib/teardown.h"
#include "qt_accessibility.h"
#include "qt_system_proxy.h"
#include "scene_graph.h"
#include "secret_service_keychain.h"
#include "shell_app.h"
#include "termination_signals.h"
#include "web_engine_flags.h"

namespace tavelo::shell {

namespace dl = desktop_lifecycle;

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

struct ContextJob {
  const config::DeploymentSettings* settings = nullptr;
  std::optional<ApplicationContext> context;
  bool failed = false;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    auto built = config::make_application_context(*job->settings);
    if (!built) {
      std::fprintf(stderr, "%s\n", built.error().c_str());
      job->failed = true;
      return nullptr;
    }
    job->context = std::move(built).value();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

// Step 1: the context is built on a dedicated thread with an 8 MiB stack, waited for.
ApplicationContext obtain_context(const config::DeploymentSettings& settings) {
  ContextJob job;
  job.settings = &settings;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, context_stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, &build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  }
  pthread_setname_np(thread, "gen-context");
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::fprintf(stderr, "the generated application context ended abnormally during creation\n");
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

// Chromium throttles timers and rendering of hidden and covered windows; the window definition
// asks for full rate, so polling and calls go on while the window sits in the tray. The flags
// must be in place before the web engine starts.
void apply_background_throttling(const config::WindowDefinition& window) {
  if (window.background_throttling) return;
  std::string flags;
  if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = given;
  for (const char* flag :
       {"--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows"}) {
    if (flags.find(flag) != std::string::npos) continue;
    if (!flags.empty()) flags += ' ';
    flags += flag;
  }
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// The engine compresses the page's script sources it has not read for a while on a worker and
// inflates them on the page's thread when a poll's code is compiled again: for an idle window,
// which runs a few callbacks every few seconds, that is a cycle per poll for the sake of about
// a megabyte. The user's flags can still turn it on.
void keep_script_sources_uncompressed() {
  const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const std::string flags = with_disabled_feature(given ? given : "", "CompressParkableStrings");
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// The web engine ignores the application's arguments once its flags variable is set, which the
// throttling switches above always do, so extra switches go there too; the variable is split
// at blanks except inside double quotes.
void append_web_engine_arguments(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return;
  std::string flags;
  if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = given;
  for (const auto& argument : arguments) {
    if (!flags.empty()) flags += ' ';
    flags += argument.find(' ') == std::string::npos ? argument : '"' + argument + '"';
  }
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// The web engine takes its language, for what it draws itself, from the default locale when
// it starts: the interface's language of the last run, German before the page ever said.
void apply_interface_language(InterfaceLanguage language) {
  const std::string_view tag = language_tag(language);
  QLocale::setDefault(QLocale(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size()))));
}

// `configure`: the tray with its two-item menu, then the initial visibility.
Result<void> configure(ShellApp& app) {
  TraySpec tray;
  tray.id = std::string(dl::tray_id);
  tray.tooltip = std::string(dl::tray_tooltip);
  tray.menu = {
      {false, std::string(dl::show_item_id), std::string(dl::show_item_text), true},
      {true, "", "", true},
      {false, std::string(dl::quit_item_id), std::string(dl::quit_item_text), true},
  };
  tray.menu_on_left_click = false;
  tray.on_menu = [](ShellApp& shell, std::string_view id) {
    switch (dl::tray_menu_action(id)) {
      case dl::TrayAction::show_main_window:
        dl::show_main_window(shell);
        break;
      case dl::TrayAction::quit:
        shell.exit(0);
        break;
      case dl::TrayAction::none:
        break;
    }
  };
  tray.on_tray = [](ShellApp& shell, dl::TrayEventKind kind, dl::MouseButton button,
                    dl::ButtonState state) {
    if (dl::tray_click_action(kind, button, state) == dl::TrayAction::show_main_window) {
      dl::show_main_window(shell);
    }
  };
  if (auto made = app.add_tray(std::move(tray)); !made) return made;
  dl::apply_initial_visibility(app, app.args(), app.tray_available());
  return {};
}

// The setup hook.
Result<void> setup(ShellApp& app) {
  if (!dl::native_lifecycle_test_enabled()) {
    auto registered = app.register_autostart(app.context().config.package.technical_name,
                                             {std::string(dl::background_flag)});
    if (!registered) return registered;
  }
  if (auto configured = configure(app); !configured) return configured;
  // The desktop's notifier is installed with the state objects, before any command can run.
  return {};
}

}  // namespace

int run(int argc, char** argv, LaunchProfile profile) {
  // 1. Context.
  ApplicationContext context = obtain_context(profile.deployment);

  // 2. The application builder with the shell's defaults. Every change to the environment
  // comes first, while this thread still runs alone (launch_environment.h): the context's
  // thread has ended, and Qt, the runtime and the web engine start theirs from here on.
  const LaunchEnvironment launch = take_launch_environment();
  apply_background_throttling(context.config.main_window);
  append_web_engine_arguments(profile.web_engine_arguments);
  keep_script_sources_uncompressed();
  prepare_accessibility();
  preset_web_engine_environment();
  register_app_scheme();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  apply_interface_language(stored_interface_language(context.config.metadata.identifier));
  QApplication qt_app(argc, argv);
  hand_startup_id_to_qt(launch.startup_id);
  // Test runs go around every proxy unless they ask for the system's.
  if (!profile.transport || profile.transport->system_proxy) {
    follow_system_proxy("https://realtime." + profile.deployment.maker_cloud_domain + "/");
  }
  apply_scene_graph_choice();
  // The technical name until the shell runs (it then takes the product's name): data, the
  // web engine's start and the window class go by it as they always did.
  QApplication::setApplicationName(QString::fromStdString(context.config.package.technical_name));
  QApplication::setApplicationVersion(QString::fromStdString(context.config.metadata.version));
  QApplication::setDesktopFileName(QString::fromStdString(context.config.package.technical_name));

  std::vector<std::string> args(argv, argv + argc);
  // Everything bound to the runtime's executors is made after it and goes before it. One task
  // worker: the tasks only wait on the network and hand blocking work to the pool, and with
  // more workers every step of a request woke another thread (a dozen wake-ups a request).
  auto runtime_owner = std::make_unique<async::Runtime>(async::RuntimeOptions{.worker_threads = 1});
  auto app = std::make_unique<ShellApp>(std::move(context), args, *runtime_owner);
  if (profile.setup_page) app->set_page_setup(std::move(profile.setup_page));
  if (profile.route_browser_url) app->set_browser_route(std::move(profile.route_browser_url));

  // 3. Facilities, single instance first.
  const auto instance = app->register_single_instance(
      launch,
      [](ShellApp& shell, std::vector<std::string>, std::string) { shell.show_main_window(); });
  if (!instance) fatal("Tavelo Desktop cannot run as the only instance: " + instance.error());
  if (*instance == SingleInstance::Outcome::handed_over) return 0;
  app->register_deep_link();
  app->register_opener();
  app->register_dialog();
  app->register_updater(std::move(profile.route_update_request));
  app->register_process();
  app->register_notification();

  // 4.–6. Hooks.
  app->set_setup_hook(&setup);
  app->set_page_load_hook(
      [shell = app.get()](dl::Webview& webview, const dl::PageLoadEvent& event) {
        // The window lifecycle first, then the call diagnostics.
        dl::handle_page_load(*shell, webview, event, [shell] {
          if (auto* window = shell->window(dl::main_window_label)) (void)window->hide();
        });
        call_diagnostics::handle_page_load(webview, event);
      });
  app->add_window_event_handler([](ShellApp& shell, std::string_view label, dl::WindowEvent event) {
    return dl::handle_window_event(shell, label, event,
                                   {shell.tray_available(), shell.dialog_open()});
  });

  // 7. The six state objects, in their order.
  auto states = std::make_unique<AppStates>();
  auto& runtime = *runtime_owner;
  const auto http_clients = [&runtime, &profile] {
    return profile.transport ? http::ClientFactory(runtime.executor(), *profile.transport)
                             : http::ClientFactory(runtime.executor());
  };
  auth::SessionServices session_services{
      os::KeychainAccess(platform::make_secret_service_keychain(), runtime.blocking_executor()),
      http_clients(), profile.mobile};
  // The shell is looked for on the main thread: a late notice may outlive it.
  session_services.emit_event = [shell = QPointer<ShellApp>(app.get())](std::string_view event,
                                                                        const Json& payload) {
    QMetaObject::invokeMethod(
        qApp,
        [shell, name = std::string(event), payload] {
          if (shell) shell->emit_event(name, payload);
        },
        Qt::QueuedConnection);
  };
  session_services.runtime = &runtime;
  states->auth.services =
      std::make_shared<const auth::SessionServices>(std::move(session_services));
  states->documents.services =
      std::make_shared<const documents::DocumentsServices>(documents::DocumentsServices{
          os::KeychainAccess(platform::make_secret_service_keychain(), runtime.blocking_executor()),
          http_clients(), profile.documents});
  states->automation.services =
      std::make_shared<const automation::AutomationServices>(automation::AutomationServices{
          platform::make_secret_service_keychain(), runtime.blocking_executor()});
  // A credential left by an earlier run names a port that another process may hold by now.
  runtime.spawn([](automation::AutomationState& automation) -> async::Task<void> {
    (void)co_await automation::remove_leftover_credential(automation);
  }(states->automation));
  states->uploads.runtime = &runtime;  // eviction timers and file work of staged uploads
  push::NotifierCallbacks notifier_callbacks;
  // A click brings the window forward, as a second launch does, and the page follows its link.
  // The click is queued first: a page hidden in the tray takes its clicks as it is shown. The
  // notifier outlives the shell, so the shell is looked for on the main thread.
  notifier_callbacks.on_click = [clicks = states->push.clicks,
                                 shell = QPointer<ShellApp>(app.get())](const Json& user_info) {
    clicks->push_click(user_info);
    QMetaObject::invokeMethod(
        qApp,
        [shell] {
          if (shell) dl::show_main_window(*shell);
        },
        Qt::QueuedConnection);
  };
  platform::DbusNotifierSettings notifier_settings;
  notifier_settings.desktop_entry = app->desktop_entry_id();
  notifier_settings.app_icon = app->notification_icon();
  // Queued like the click's show that follows it, so the show finds the token.
  notifier_settings.on_activation_token = [shell =
                                               QPointer<ShellApp>(app.get())](std::string token) {
    QMetaObject::invokeMethod(
        qApp,
        [shell, token = std::move(token)]() mutable {
          if (shell) shell->set_activation_token(std::move(token));
        },
        Qt::QueuedConnection);
  };
  states->push.notifier = std::make_shared<const push::NotifierAccess>(
      platform::make_dbus_notifier(std::move(notifier_settings), notifier_callbacks),
      runtime.blocking_executor());
  app->manage(*states);

  // 8. The command dispatcher.
  auto dispatcher = std::make_unique<Dispatcher>(*states, runtime);
  app->set_command_dispatcher(
      [&dispatcher](IpcRequest& request) { return dispatcher->dispatch_command(request); });

  // 9. Run. A termination signal quits like the tray's "quit".
  TerminationSignals termination([shell = app.get()] { shell->exit(0); }, nullptr);
  int status = 0;
  try {
    status = app->run();
  } catch (const std::exception& e) {
    fatal(std::string("error while running Tavelo Desktop: ") + e.what());
  }
  // A session the keychain has refused so far gets one more try before the tasks end.
  auth::store_unstored_refresh_token_before_exit(states->auth, runtime);
  tear_down(std::move(runtime_owner), std::move(states), [&] {
    app.reset();
    dispatcher.reset();
  });
  return status;
}

}  // namespace tavelo::shell
