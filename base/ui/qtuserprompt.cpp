/*
 * Puts each prompt up as a modal Qt dialog and blocks until the user has answered. Texts go in and
 * come back as UTF-8 std::string, and a cancelled entry leaves the caller's variable as it was.
 */
#include "base/ui/qtuserprompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Null when none of the program's windows is active; the dialog then opens without a parent.
QWidget* owner() { return QApplication::activeWindow(); }

}  // namespace

void QtUserPrompt::showmessage(platform::MessageKind kind, const std::string& title,
                               const std::string& message) {
  switch (kind) {
    case platform::MessageKind::Warning:
      QMessageBox::warning(owner(), q(title), q(message));
      break;
    case platform::MessageKind::Error:
      QMessageBox::critical(owner(), q(title), q(message));
      break;
    default:
      QMessageBox::information(owner(), q(title), q(message));
  }
}

bool QtUserPrompt::askyesno(const std::string& title, const std::string& message) {
  // Only the Yes button gives true; closing the box with Escape counts as no.
  return QMessageBox::question(owner(), q(title), q(message)) == QMessageBox::Yes;
}

// The value is both the starting text and the answer. OK on an empty line returns true with an
// empty value, so the result, not the text, tells whether the user cancelled.
bool QtUserPrompt::inputline(const std::string& title, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(owner(), q(title), q(prompt), QLineEdit::Normal, q(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

bool QtUserPrompt::pickfolder(const std::string& caption, const std::string& startfolder,
                              std::string& folder) {
  const QString chosen = QFileDialog::getExistingDirectory(owner(), q(caption), q(startfolder));
  // Qt returns an empty string when the user cancels.
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}
