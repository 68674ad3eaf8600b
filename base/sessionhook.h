// The session log and the shared message texts of the order-and-session object, for the
// layers below it. The order-and-session object installs the hooks when it is made and
// removes them when it goes; until then a line goes nowhere and a message is its own text.
#pragma once

#include <functional>
#include <string>

using sessionloghook = std::function<void(const std::string& line)>;
using sessionmesshook = std::function<std::string(const std::string& text)>;

// Installs (or, with an empty function, removes) the hooks.
void setsessionloghook(sessionloghook hook);
void setsessionmesshook(sessionmesshook hook);

// One line to the session log of the order-and-session object; nothing without one. Never
// raises.
void zysessionlog(const std::string& line);
// The translation of text among the shared messages; text itself without one.
std::string zysessionmess(const std::string& text);
