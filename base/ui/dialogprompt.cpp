/*
 * Puts messages, yes/no questions and line input to the user through a TQZRDialogFrm that lives on
 * the stack, and folder choice through Qt's own dialog. The first three ask promptowner for a
 * window, set the dialog up completely, and then block in showoverform until it closes. With no
 * owner, messages and questions go to the console prompt, while line input reports failure.
 */
#include "base/ui/dialogprompt.h"

#include <QApplication>
#include <QFileDialog>

#include "base/ui/blockfrm.h"
#include "base/ui/qzrdialogfrm.h"

namespace {

// A kind without a case of its own becomes mtInformation, so every value yields a dialog type.
TMsgDlgType dialogtype(platform::MessageKind kind) {
  switch (kind) {
    case platform::MessageKind::Warning: return TMsgDlgType::mtWarning;
    case platform::MessageKind::Error: return TMsgDlgType::mtError;
    case platform::MessageKind::Confirmation: return TMsgDlgType::mtConfirmation;
    default: return TMsgDlgType::mtInformation;
  }
}

}  // namespace

QWidget* promptowner() {
  QWidget* active = QApplication::activeWindow();
  // Both sides must reach the limit: an active window of 400 x 100 fails on its height, and the
  // main form is used instead.
  if (active && active->width() >= 150 && active->height() >= 150) return active;
  return mainform();
}

void DialogPrompt::showmessage(platform::MessageKind kind, const std::string& title,
                               const std::string& message) {
  QWidget* owner = promptowner();
  if (!owner) {
    // No window to show it over: the message is not lost, it goes to the console.
    platform::ConsolePrompt().showmessage(kind, title, message);
    return;
  }
  TQZRDialogFrm dlg;
  dlg.SetDlgType(dialogtype(kind));
  dlg.SetMessageStr(message);
  dlg.SetTitleStr(title);
  dlg.SetButtons({TMsgDlgBtn::mbOK});
  dlg.SetDefaultBtn(TMsgDlgBtn::mbOK);
  showoverform(owner, &dlg);
}

bool DialogPrompt::askyesno(const std::string& title, const std::string& message) {
  QWidget* owner = promptowner();
  if (!owner) return platform::ConsolePrompt().askyesno(title, message);
  TQZRDialogFrm dlg;
  dlg.SetDlgType(TMsgDlgType::mtConfirmation);
  dlg.SetMessageStr(message);
  dlg.SetTitleStr(title);
  dlg.SetButtons({TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
  dlg.SetDefaultBtn(TMsgDlgBtn::mbYes);
  // Just mrYes counts as yes; the 0 or 2 that showoverform can give when nothing was shown reads
  // as no.
  return showoverform(owner, &dlg) == mrYes;
}

bool DialogPrompt::inputline(const std::string& title, const std::string& prompt, std::string& value) {
  QWidget* owner = promptowner();
  if (!owner) return false;
  TQZRDialogFrm dlg;
  dlg.SetInputMode(true);
  dlg.SetDlgType(TMsgDlgType::mtConfirmation);
  dlg.SetMessageStr(prompt);
  dlg.SetTitleStr(title);
  dlg.SetValue(value);
  dlg.SetButtons({TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel});
  dlg.SetDefaultBtn(TMsgDlgBtn::mbOK);
  // value is written after mrOk alone, so a cancelled or failed dialog leaves the caller's text as
  // it was.
  if (showoverform(owner, &dlg) != mrOk) return false;
  value = valuetext(dlg.Value());
  return true;
}

bool DialogPrompt::pickfolder(const std::string& caption, const std::string& startfolder,
                              std::string& folder) {
  // A null owner needs no branch here, because Qt then opens the dialog without a parent.
  const QString chosen = QFileDialog::getExistingDirectory(promptowner(), QString::fromStdString(caption),
                                                           QString::fromStdString(startfolder));
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}
