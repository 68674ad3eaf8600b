#include "base/sessionhook.h"
#include "base/caughtexception.h"



namespace {

sessionloghook& loghook() {
  static sessionloghook hook;
  return hook;
}

sessionmesshook& messhook() {
  static sessionmesshook hook;
  return hook;
}

}  // namespace

void setsessionloghook(sessionloghook hook) { loghook() = std::move(hook); }

void setsessionmesshook(sessionmesshook hook) { messhook() = std::move(hook); }

void zysessionlog(const std::string& line) {
  if (!loghook()) return;
  try {
    loghook()(line);
  } catch (...) {
    // A session log that cannot be written loses the line, never the caller's work.
  }
}

std::string zysessionmess(const std::string& text) {
  if (!messhook()) return text;
  try {
    return messhook()(text);
  } catch (...) {
    zysessionlog("Message " + text + " failed: " + currentexceptiontext());
    return text;
  }
}
