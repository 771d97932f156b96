#pragma once

// The web-view application shell: one QApplication, window "main" with its QWebEngineView,
// the app scheme, the page bridge, the tray and the shell facilities. Qt-only; the core sees
// it only as tavelo::AppHandle.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "async/runtime.h"
#include "context.h"
#include "desktop_lifecycle/lifecycle.h"
#include "desktop_lifecycle/page_load.h"
#include "launch_environment.h"
#include "lib/app_handle.h"
#include "lib/ipc.h"
#include "main_thread_queue.h"
#include "page_bridge.h"
#include "qt_translations.h"
#include "single_instance.h"

class QNetworkRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebChannel;
class QMenu;
class QSystemTrayIcon;

namespace tavelo::platform {
class Autostart;
}

namespace tavelo::shell {

class AccessibilitySwitch;
class Announcer;
class AppPage;
class MainWindow;
class PageNotifications;
class ShellApp;
class Updater;

using SecondLaunchCallback =
    std::function<void(ShellApp& app, std::vector<std::string> args, std::string cwd)>;
using SetupHook = std::function<Result<void>(ShellApp& app)>;
using PageLoadHook = std::function<void(desktop_lifecycle::Webview& webview,
                                        const desktop_lifecycle::PageLoadEvent&)>;
using WindowEventHandler = std::function<desktop_lifecycle::EventOutcome(
    ShellApp& app, std::string_view label, desktop_lifecycle::WindowEvent event)>;
using CommandDispatcher = std::function<bool(IpcRequest& request)>;

// A tray icon: its menu (items and separators, in order) and its two handlers.
struct TraySpec {
  struct Entry {
    bool separator = false;
    std::string id;
    std::string text;
    bool enabled = true;
  };
  std::string id;
  std::string tooltip;
  std::vector<Entry> menu;
  bool menu_on_left_click = false;
  std::function<void(ShellApp&, std::string_view item_id)> on_menu;
  std::function<void(ShellApp&, desktop_lifecycle::TrayEventKind, desktop_lifecycle::MouseButton,
                     desktop_lifecycle::ButtonState)>
      on_tray;
};

// A native file-open dialog.
struct OpenDialogOptions {
  std::string title;
  bool multiple = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;  // name, extensions
};

class ShellApp final : public QObject, public AppHandle, public desktop_lifecycle::WindowLookup {
  Q_OBJECT
 public:
  // Main thread, after QApplication exists. The runtime outlives the shell.
  ShellApp(ApplicationContext context, std::vector<std::string> args, async::Runtime& runtime);
  ~ShellApp() override;

  // --- Facilities, registered by start-up in its order. Main thread, before run(). ---
  // Hands the arguments to a running instance (then returns handed_over and start-up ends
  // with status 0) or becomes the running instance.
  [[nodiscard]] Result<SingleInstance::Outcome> register_single_instance(
      const LaunchEnvironment& launch, SecondLaunchCallback callback);
  void register_deep_link();
  void register_opener();
  void register_dialog();
  void register_updater(std::function<void(QNetworkRequest&)> route_request = {});
  void register_process();
  void register_notification();

  void set_setup_hook(SetupHook hook) { setup_hook_ = std::move(hook); }
  void set_page_load_hook(PageLoadHook hook) { page_load_hook_ = std::move(hook); }
  void add_window_event_handler(WindowEventHandler handler) {
    window_event_handler_ = std::move(handler);
  }
  // The six state objects, held for the process lifetime.
  void manage(AppStates& states) { states_ = &states; }
  void set_command_dispatcher(CommandDispatcher dispatcher) { dispatcher_ = std::move(dispatcher); }
  // Runs once on the main window's page before it loads.
  void set_page_setup(std::function<void(QWebEnginePage&)> setup) {
    page_setup_ = std::move(setup);
  }
  // Main thread, before the window is made.
  void set_browser_route(std::function<std::string(const std::string&)> route) {
    browser_route_ = std::move(route);
  }

  // Main thread: creates window "main" hidden, runs the setup hook once the event loop is
  // ready, runs the loop. Returns the exit status.
  [[nodiscard]] int run();

  // --- For the hooks. ---
  [[nodiscard]] async::Runtime& runtime() { return runtime_; }
  [[nodiscard]] const std::vector<std::string>& args() const { return args_; }
  [[nodiscard]] const ApplicationContext& context() const { return context_; }
  // The name of the program's desktop entries (<id>.desktop) and of its icon in the theme.
  [[nodiscard]] const std::string& desktop_entry_id() const;
  // Main thread: the icon name the desktop entries give, empty when it could not be installed.
  [[nodiscard]] std::string icon_name() const;
  // Main thread: the icon a notification names, the installed file when there is one.
  [[nodiscard]] std::string notification_icon() const;
  // Main thread. Launch at login with these settings; its commands exist only after this.
  [[nodiscard]] Result<void> register_autostart(const std::string& app_name,
                                                std::vector<std::string> arguments);
  // Main thread. Creates the tray icon (once); the icon is the context's default window icon.
  // A context request (a tray host that asks for the menu) shows the menu at the pointer.
  [[nodiscard]] Result<void> add_tray(TraySpec spec);
  // Main thread: whether the desktop shows the tray icon now. A tray may come or go at any
  // time; a hidden window is shown minimised when it goes.
  [[nodiscard]] bool tray_available() const;
  // Main thread: whether a dialog of the program's own is open (a file dialog, which may be
  // the desktop's own outside Qt's sight, or the page's alert, confirm or prompt).
  [[nodiscard]] bool dialog_open() const;
  // Any thread: the activation token the next focus request of window "main" hands to the
  // compositor (Wayland gives the focus only with one); replaces one not used yet. One no
  // compositor would issue (activation_token.h) is dropped.
  void set_activation_token(std::string token);
  // Any thread: orderly exit with `code` from the event loop.
  void exit(int code);
  // Any thread: exit as on quit and start the program again with the current arguments.
  void restart() override;
  // Any thread: the current deep-link URLs (those of the first launch, then the latest).
  [[nodiscard]] std::vector<std::string> current_deep_links() const;
  // Main thread: the native open dialog; nullopt when cancelled.
  [[nodiscard]] std::optional<std::vector<std::filesystem::path>> open_dialog(
      const OpenDialogOptions& options);

  // --- AppHandle: any thread; window work is queued to the main thread in order. ---
  void show_main_window() override;
  Result<void> try_show_main_window() override;
  void emit_event(std::string_view event, const Json& payload) override;
  Result<void> open_url(std::string_view url) override;
  async::Task<Result<void>> async_open_url(std::string url) override;
  void eval_in_main(std::string script) override;
  void pick_files(FileDialogRequest request, FileDialogDone done) override;
  std::filesystem::path app_data_dir() override;
  AppStates& states() override { return *states_; }

  // --- WindowLookup: main thread. ---
  desktop_lifecycle::WindowRequests* window(std::string_view label) override;

 private Q_SLOTS:
  void tray_changed();

 private:
  void create_main_window();
  void make_tray_icon();
  void watch_tray();
  // The tray menu, where the tray host asked for it.
  void open_tray_menu();
  void move_menu_on_sway(const QString& command, int tries);
  [[nodiscard]] std::string take_activation_token();
  // The page's web notifications on the desktop, with their permission.
  void add_page_notifications(AppPage& page);
  void follow_notification_permission(const std::string& reply_body);
  // A link the page navigates to: handed to the opener only inside the opener's scope.
  void open_navigation_target(const QUrl& target);
  void handle_invoke(const QString& command, const QString& args, PageBridge::Answer answer);
  // What the service's answers say the time is, for the page to judge its sessions by.
  [[nodiscard]] std::optional<std::int64_t> service_time() const;
  void handle_interface_language(const QString& lang);
  bool bridge_allowed() const;
  void platform_command(const std::string& command, const Json& args, ReplyChannel reply);
  void handle_deep_links(const std::vector<std::string>& args, bool emit);
  void post_to_main(std::function<void()> work);
  [[nodiscard]] std::string deep_link_scheme() const;

  ApplicationContext context_;
  std::vector<std::string> args_;
  async::Runtime& runtime_;
  std::shared_ptr<MainThreadQueue> main_queue_;
  AppStates* states_ = nullptr;

  SetupHook setup_hook_;
  PageLoadHook page_load_hook_;
  WindowEventHandler window_event_handler_;
  CommandDispatcher dispatcher_;
  std::function<void(QWebEnginePage&)> page_setup_;
  std::function<std::string(const std::string&)> browser_route_;
  // What the desktop's browser is given for `url`.
  [[nodiscard]] std::string browser_target(std::string url) const {
    return browser_route_ ? browser_route_(url) : url;
  }
  SecondLaunchCallback second_launch_;

  SingleInstance* single_instance_ = nullptr;
  bool deep_link_ = false;
  std::optional<std::filesystem::path> icon_file_;
  QtTranslations translations_;
  bool opener_ = false;
  bool dialog_ = false;
  bool process_ = false;
  bool notification_ = false;
  Updater* updater_ = nullptr;
  std::unique_ptr<platform::Autostart> autostart_;

  mutable std::mutex deep_links_mutex_;
  std::vector<std::string> deep_links_;

  QWebEngineProfile* profile_ = nullptr;
  QWebChannel* channel_ = nullptr;
  PageBridge* bridge_ = nullptr;
  MainWindow* main_window_ = nullptr;
  AccessibilitySwitch* accessibility_switch_ = nullptr;
  std::unique_ptr<Announcer> announcer_;
  QPointer<AppPage> page_;
  QPointer<PageNotifications> page_notifications_;
  std::unique_ptr<desktop_lifecycle::WindowRequests> main_requests_;
  std::unique_ptr<desktop_lifecycle::Webview> main_webview_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  bool tray_on_dbus_ = false;  // the icon is a StatusNotifierItem, not an XEmbed icon
  TraySpec tray_spec_;
  int open_dialogs_ = 0;
  std::mutex activation_mutex_;
  std::string activation_token_;
};

}  // namespace tavelo::shell
