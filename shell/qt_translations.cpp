/*
 * Keeps one set of Qt translators installed in the application, swapped whole when the language
 * changes and taken out on destruction.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tavelo::shell {

namespace {
// Qt's widgets and standard dialogs, and the web view's own texts.
constexpr const char* kCatalogues[] = {"qtbase", "qtwebengine"};
}  // namespace

QtTranslations::QtTranslations() = default;
QtTranslations::~QtTranslations() { remove_all(); }

void QtTranslations::remove_all() {
  for (auto& translator : installed_) QCoreApplication::removeTranslator(translator.get());
  installed_.clear();
}

void QtTranslations::apply(InterfaceLanguage language) {
  if (applied_ == language) return;
  // Noted before anything loads, so a language whose catalogues are missing is not tried again on
  // the next call.
  applied_ = language;
  remove_all();
  if (language == InterfaceLanguage::english) return;
  const std::string_view tag = language_tag(language);
  // The tag is a view that need not end in a null, so its length goes along.
  const QLocale locale(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalogue : kCatalogues) {
    auto translator = std::make_unique<QTranslator>();
    // A missing catalogue leaves Qt's English texts.
    if (!translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"), folder))
      continue;
    QCoreApplication::installTranslator(translator.get());
    // Installing takes no ownership; the move leaves the translator at the address Qt was given.
    installed_.push_back(std::move(translator));
  }
}

}  // namespace tavelo::shell
