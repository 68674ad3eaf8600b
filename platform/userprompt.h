// How library code asks or tells the user something. The window program installs an
// implementation with real dialogs; without one, messages go to standard error and every
// question is answered with its cancel or default answer. Tests install a scripted one.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace platform {

enum class MessageKind { Information, Warning, Error, Confirmation };

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // A message with only an OK button.
  virtual void showmessage(MessageKind kind, const std::string& title, const std::string& message) = 0;
  // A yes/no question; true for yes.
  virtual bool askyesno(const std::string& title, const std::string& message) = 0;
  // One line of input; true and value replaced when confirmed.
  virtual bool inputline(const std::string& title, const std::string& prompt, std::string& value) = 0;
  // A folder chosen by the user; true and folder replaced when chosen.
  virtual bool pickfolder(const std::string& caption, const std::string& startfolder,
                          std::string& folder) = 0;
};

// The prompt in use; never null. Installing nullptr returns to the console prompt.
UserPrompt& userprompt();
void setuserprompt(UserPrompt* prompt);

// Writes messages to standard error and answers nothing.
class ConsolePrompt : public UserPrompt {
 public:
  void showmessage(MessageKind kind, const std::string& title, const std::string& message) override;
  bool askyesno(const std::string& title, const std::string& message) override;
  bool inputline(const std::string& title, const std::string& prompt, std::string& value) override;
  bool pickfolder(const std::string& caption, const std::string& startfolder, std::string& folder) override;
};

// Records every call and gives the answers queued beforehand (cancel when none is queued).
class ScriptedPrompt : public UserPrompt {
 public:
  struct Call {
    std::string what;  // "message", "yesno", "input", "folder"
    MessageKind kind = MessageKind::Information;
    std::string title;
    std::string text;
  };
  struct Answer {
    bool ok = false;
    std::string value;
  };

  void queue(bool ok, std::string value = {}) { answers.push_back({ok, std::move(value)}); }

  void showmessage(MessageKind kind, const std::string& title, const std::string& message) override;
  bool askyesno(const std::string& title, const std::string& message) override;
  bool inputline(const std::string& title, const std::string& prompt, std::string& value) override;
  bool pickfolder(const std::string& caption, const std::string& startfolder, std::string& folder) override;

  std::vector<Call> calls;
  std::deque<Answer> answers;

 private:
  Answer next();
};

}  // namespace platform
