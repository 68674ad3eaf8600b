// The user-prompt interface answered with Qt's standard dialogs, over the active window.
#pragma once

#include "platform/userprompt.h"

class QtUserPrompt : public platform::UserPrompt {
 public:
  void showmessage(platform::MessageKind kind, const std::string& title, const std::string& message) override;
  bool askyesno(const std::string& title, const std::string& message) override;
  bool inputline(const std::string& title, const std::string& prompt, std::string& value) override;
  bool pickfolder(const std::string& caption, const std::string& startfolder, std::string& folder) override;
};
