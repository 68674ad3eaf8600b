// What a catch-all handler caught, in words, and one line for it in the session log.
#pragma once

#include <string>

// The text of the exception being handled: what() of a standard exception, otherwise
// "unknown exception". Call only inside a catch block; outside one it says "no exception".
std::string currentexceptiontext();

// Writes "<operation> failed: <reason>" to the session log for the exception being handled
// and returns that line. Call only inside a catch block; never raises.
std::string logcaughtexception(const std::string& operation);
