#include "base/caughtexception.h"

#include <exception>
#include <new>

#include "base/sessionhook.h"

std::string currentexceptiontext() {
  if (!std::current_exception()) return "no exception";
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string logcaughtexception(const std::string& operation) {
  std::string line;
  try {
    line = operation + " failed: " + currentexceptiontext();
    zysessionlog(line);
  } catch (const std::bad_alloc&) {
    // No memory for the line: there is nothing left to write it with.
  }
  return line;
}
