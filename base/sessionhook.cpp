/*
 * Holds the replaceable log and message functions in function-local statics, which exist from
 * first use, and routes each log line or message text to whichever function is installed at that
 * moment.
 */
#include "base/sessionhook.h"

#include <cstdio>

#include "base/caughtexception.h"

namespace {

sessionloghook& loghook() {
  static sessionloghook hook;
  return hook;
}

sessionloghook& defaultloghook() {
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

sessionloghook setdefaultsessionloghook(sessionloghook hook) {
  sessionloghook previous = std::move(defaultloghook());
  defaultloghook() = std::move(hook);
  return previous;
}

void standarderrorsessionlog(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void zysessionlog(const std::string& line) {
  // Chosen anew for each line, so removing the overriding writer brings the default back at once.
  const sessionloghook& hook = loghook() ? loghook() : defaultloghook();
  if (!hook) return;
  try {
    hook(line);
  } catch (...) {
    // A session log that cannot be written loses the line, never the caller's work.
  }
}

std::string zysessionmess(const std::string& text) {
  if (!messhook()) return text;
  try {
    return messhook()(text);
  } catch (...) {
    // Reporting goes through zysessionlog, which swallows a failing writer's exception, so the
    // caller still gets the untranslated text.
    zysessionlog("Message " + text + " failed: " + currentexceptiontext());
    return text;
  }
}
