// Common main of the test programs: pins the locale and time zone the tests expect, then runs
// the base library's start-up as the program would. A program that links the lens calculation
// (DRENMOR_TEST_CALC_LINKS) also gets the calculation's links to the order checks, which the
// start-up of a whole program (vantorraruntime) makes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/qzrconvert.h"
#ifdef DRENMOR_TEST_CALC_LINKS
#include "calc/calcmessages.h"
#include "calc/calcunits.h"
#endif

int main(int argc, char** argv) {
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("TZ", "UTC", 1);
  tzset();
  unitstartup();
#ifdef DRENMOR_TEST_CALC_LINKS
  installcalcunitlink();
  installcalcmessagelink();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
