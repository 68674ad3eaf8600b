// Common main of the test programs: gives the program a home of its own and fails a test that
// leaves a folder the library writes to outside it (tests/support/stayinhome.h), pins the
// locale and time zone the tests expect, then runs the base library's start-up as the program
// would. A program that links the lens calculation (DRENMOR_TEST_CALC_LINKS) also gets the
// calculation's links to the order checks. A program built on the whole library
// (DRENMOR_TEST_RUNTIME) makes the whole start-up instead, as the monitor does
// (tests/services/programruntime.h), and takes it down after the last test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/qzrconvert.h"
#include "tests/support/privatehome.h"
#include "tests/support/stayinhome.h"
#ifdef DRENMOR_TEST_CALC_LINKS
#include "calc/calcmessages.h"
#include "calc/calcunits.h"
#endif
#ifdef DRENMOR_TEST_RUNTIME
#include "tests/services/programruntime.h"
#endif

int main(int argc, char** argv) {
  // Before anything reads a folder: the program's own home (tests/support/privatehome.h).
  static testsupport::PrivateHome home;
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("TZ", "UTC", 1);
  tzset();
  unitstartup();
#ifdef DRENMOR_TEST_CALC_LINKS
  installcalcunitlink();
  installcalcmessagelink();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::stayinhome(home);
#ifdef DRENMOR_TEST_RUNTIME
  return programruntime::runalltests(argv[0]);
#else
  return RUN_ALL_TESTS();
#endif
}
