// Common main of the test programs: pins the locale and time zone the tests expect, then runs
// the base library's start-up as the program would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/qzrconvert.h"

int main(int argc, char** argv) {
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("TZ", "UTC", 1);
  tzset();
  unitstartup();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
