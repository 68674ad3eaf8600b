/*
 * Routes messages and questions to whichever prompt is installed, with a console prompt as the
 * fallback. setuserprompt() stores a plain pointer that userprompt() looks up at each call, so a
 * change takes effect with the next call. The console prompt never waits for input, while the
 * scripted one logs each call and takes its answers from a queue.
 */
#include "userprompt.h"

#include <iostream>

namespace platform {

namespace {

// The pointer is not owned: whoever installs a prompt must keep it alive until another one or
// nullptr is set.
UserPrompt*& current() {
  static UserPrompt* p = nullptr;
  return p;
}

const char* kindname(MessageKind k) {
  switch (k) {
    case MessageKind::Warning: return "Warning";
    case MessageKind::Error: return "Error";
    case MessageKind::Confirmation: return "Confirm";
    default: return "Information";
  }
}

}  // namespace

UserPrompt& userprompt() {
  static ConsolePrompt console;
  return current() ? *current() : console;
}

void setuserprompt(UserPrompt* prompt) { current() = prompt; }

void ConsolePrompt::showmessage(MessageKind kind, const std::string& title, const std::string& message) {
  std::cerr << kindname(kind) << (title.empty() ? "" : " (" + title + ")") << ": " << message << "\n";
}

bool ConsolePrompt::askyesno(const std::string& title, const std::string& message) {
  // The answer is written out as well, so the output shows what the program went on with.
  std::cerr << "Question" << (title.empty() ? "" : " (" + title + ")") << ": " << message
            << " -> no\n";
  return false;
}

bool ConsolePrompt::inputline(const std::string&, const std::string&, std::string&) { return false; }

bool ConsolePrompt::pickfolder(const std::string&, const std::string&, std::string&) { return false; }

ScriptedPrompt::Answer ScriptedPrompt::next() {
  // An empty queue gives a default Answer, whose ok is false, so a question nobody prepared for
  // counts as cancelled.
  if (answers.empty()) return {};
  Answer a = answers.front();
  answers.pop_front();
  return a;
}

void ScriptedPrompt::showmessage(MessageKind kind, const std::string& title, const std::string& message) {
  // Takes no answer from the queue, so only questions need queued answers, in the order they are
  // asked.
  calls.push_back({"message", kind, title, message});
}

bool ScriptedPrompt::askyesno(const std::string& title, const std::string& message) {
  calls.push_back({"yesno", MessageKind::Confirmation, title, message});
  return next().ok;
}

bool ScriptedPrompt::inputline(const std::string& title, const std::string& prompt, std::string& value) {
  calls.push_back({"input", MessageKind::Confirmation, title, prompt});
  Answer a = next();
  // On cancel the caller's value stays as it was.
  if (a.ok) value = a.value;
  return a.ok;
}

bool ScriptedPrompt::pickfolder(const std::string& caption, const std::string& startfolder,
                                std::string& folder) {
  calls.push_back({"folder", MessageKind::Information, caption, startfolder});
  Answer a = next();
  if (a.ok) folder = a.value;
  return a.ok;
}

}  // namespace platform
