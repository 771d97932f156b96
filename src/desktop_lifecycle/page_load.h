#pragma once

#include <string>
#include <string_view>

namespace tavelo::desktop_lifecycle {

// A page-load event of a webview, as the shell's page-load hook receives it.
enum class PageLoadKind { started, finished };

struct PageLoadEvent {
  PageLoadKind kind = PageLoadKind::started;
  std::string url;
};

// The webview a page-load event came from. Main thread only.
class Webview {
 public:
  virtual ~Webview() = default;
  // The label of the window that hosts it ("main").
  [[nodiscard]] virtual std::string_view label() const = 0;
  [[nodiscard]] virtual std::string url() const = 0;
  // Evaluates a script text in the page's main world; the result is discarded.
  virtual void eval(std::string script) = 0;
};

}  // namespace tavelo::desktop_lifecycle
