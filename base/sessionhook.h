// The session log and the shared message texts of the order-and-session object, for the
// layers below it.
//
// The session log has two writers. The program's own log is the default writer: the start-up
// (unitstartup) makes it standard error, and a program with a log of its own (the monitor's
// window) puts that in its place. The order-and-session object takes the log over while it
// lives (setsessionloghook) and gives it back when it goes (setsessionloghook with an empty
// function), so the program's own log writes again. The message hook is installed the same
// way; without it a message is its own text.
#pragma once

#include <functional>
#include <string>

using sessionloghook = std::function<void(const std::string& line)>;
using sessionmesshook = std::function<std::string(const std::string& text)>;

// Installs (or, with an empty function, removes) the writer that takes the session log over,
// and the message hook.
void setsessionloghook(sessionloghook hook);
void setsessionmesshook(sessionmesshook hook);

// Installs the program's own log as the default writer and returns the one it replaces, so
// that whoever installs it can put the earlier one back. An empty function leaves no
// default: a line with no writer at all goes nowhere.
sessionloghook setdefaultsessionloghook(sessionloghook hook);
// The default writer of the start-up: one line to standard error.
void standarderrorsessionlog(const std::string& line);

// One line to the session log: to the writer that took it over, else to the program's own
// log. Never raises.
void zysessionlog(const std::string& line);
// The translation of text among the shared messages; text itself without one.
std::string zysessionmess(const std::string& text);
