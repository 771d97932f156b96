/*
 * Shows a page's alert, confirm and prompt as modal Qt dialogs and hands the user's choice back as
 * a return value. Alert and confirm share one message box routine and differ in the Cancel button;
 * the prompt uses an input dialog of its own. Title, parent and button language come from the
 * caller's context.
 */
#include "page_dialogs.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace tavelo::shell {

namespace {

QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int run_message_box(const PageDialogContext& context, const QString& message, bool with_cancel) {
  const DialogButtonTexts texts = dialog_button_texts(context.language);
  QMessageBox box(context.parent);
  box.setWindowTitle(context.title);
  box.setText(message);
  // Page text is never markup.
  box.setTextFormat(Qt::PlainText);
  box.setStandardButtons(with_cancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  // The buttons exist only once the standard set is chosen above, so their texts are replaced
  // after it.
  box.button(QMessageBox::Ok)->setText(text_of(texts.ok));
  if (with_cancel) box.button(QMessageBox::Cancel)->setText(text_of(texts.cancel));
  return box.exec();
}

}  // namespace

void show_page_alert(const PageDialogContext& context, const QString& message) {
  (void)run_message_box(context, message, false);
}

bool ask_page_confirm(const PageDialogContext& context, const QString& message) {
  // Dismissing the box with Escape counts as Cancel, so it yields false.
  return run_message_box(context, message, true) == QMessageBox::Ok;
}

bool ask_page_prompt(const PageDialogContext& context, const QString& message,
                     const QString& proposed, QString* answer) {
  const DialogButtonTexts texts = dialog_button_texts(context.language);
  QInputDialog dialog(context.parent);
  dialog.setWindowTitle(context.title);
  dialog.setLabelText(message);
  // The input dialog offers no access to its label, so it is looked up as a child once the text is
  // set; page text then stays plain here too.
  if (auto* label = dialog.findChild<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setTextValue(proposed);
  dialog.setOkButtonText(text_of(texts.ok));
  dialog.setCancelButtonText(text_of(texts.cancel));
  if (dialog.exec() != QDialog::Accepted) return false;
  if (answer) *answer = dialog.textValue();
  return true;
}

}  // namespace tavelo::shell
