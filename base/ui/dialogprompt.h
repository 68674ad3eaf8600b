// The user-prompt interface answered with the library's own dialog (TQZRDialogFrm) shown over
// a dimmed overlay of the active form, or of the main form when no form of at least 150 x 150
// pixels is active.
#pragma once

#include <QWidget>

#include "platform/userprompt.h"

class DialogPrompt : public platform::UserPrompt {
 public:
  // A message with an OK button, a warning or error icon as the kind asks.
  void showmessage(platform::MessageKind kind, const std::string& title, const std::string& message) override;
  // Yes and No, Yes the default.
  bool askyesno(const std::string& title, const std::string& message) override;
  // The dialog in input mode with OK (the default) and Cancel; true and value replaced on OK.
  bool inputline(const std::string& title, const std::string& prompt, std::string& value) override;
  // A folder-picking file dialog opened at the start folder; true and folder replaced when one
  // is chosen.
  bool pickfolder(const std::string& caption, const std::string& startfolder, std::string& folder) override;
};

// The form the prompts are shown over: the active window when it is at least 150 x 150 pixels,
// else the main form; null when there is neither.
QWidget* promptowner();
