#pragma once

// The page's alert, confirm and prompt, drawn by the shell: titled like the window they
// belong to, with buttons in the interface's language. Main thread; each runs its own loop.

#include <QString>

#include "interface_language.h"

class QWidget;

namespace tavelo::shell {

struct PageDialogContext {
  QWidget* parent = nullptr;
  QString title;
  InterfaceLanguage language = InterfaceLanguage::german;
};

void show_page_alert(const PageDialogContext& context, const QString& message);
[[nodiscard]] bool ask_page_confirm(const PageDialogContext& context, const QString& message);
// True with the typed text in `answer` when confirmed.
[[nodiscard]] bool ask_page_prompt(const PageDialogContext& context, const QString& message,
                                   const QString& proposed, QString* answer);

}  // namespace tavelo::shell
