#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "interface_language.h"

class QTranslator;

namespace tavelo::shell {

// Qt's own texts (the file dialog, standard buttons, the web view's menus) in the interface's
// language, from the translations of the Qt installation. English is Qt's own. Main thread,
// after the application object exists.
class QtTranslations final {
 public:
  QtTranslations();
  QtTranslations(const QtTranslations&) = delete;
  QtTranslations& operator=(const QtTranslations&) = delete;
  ~QtTranslations();

  // Replaces the catalogues of the previous language; nothing happens for the current one.
  void apply(InterfaceLanguage language);

 private:
  void remove_all();

  std::optional<InterfaceLanguage> applied_;
  std::vector<std::unique_ptr<QTranslator>> installed_;
};

}  // namespace tavelo::shell
