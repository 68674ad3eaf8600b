// A test program for the test runner's own check (scripts/test-run-tests.sh): its one test does
// what a careless test would. It sets the variables DRENMOR_LEAVE_HOME names ("NAME=value",
// several separated by ",", an empty value unsets the variable), then lets the library make its
// local folder wherever it now resolves. Without DRENMOR_LEAVE_HOME it changes nothing and
// passes. Built on each of the two test mains.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "base/qzrfolders.h"

namespace {

TEST(CarelessTest, MovesTheFoldersItIsToldToAndWritesThere) {
  const char* moves = std::getenv("DRENMOR_LEAVE_HOME");
  if (moves == nullptr) return;
  std::istringstream list{std::string(moves)};
  for (std::string move; std::getline(list, move, ',');) {
    const std::size_t equals = move.find('=');
    ASSERT_NE(equals, std::string::npos) << move;
    const std::string name = move.substr(0, equals);
    const std::string value = move.substr(equals + 1);
    if (value.empty())
      ::unsetenv(name.c_str());
    else
      ::setenv(name.c_str(), value.c_str(), 1);
  }
  (void)localfolder();
}

}  // namespace
