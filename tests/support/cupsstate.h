// The state file of the "cups" fixture's scheduler (socket, dir, spool, pid): the file the
// environment variable DRENMOR_CUPS_STATE names, else the build folder's one that the test
// program gets as DRENMOR_CUPS_STATE.
#pragma once

#include <cstdlib>
#include <string>

namespace testsupport {

inline std::string cupsstatefile() {
  const char* env = std::getenv("DRENMOR_CUPS_STATE");
  return env && *env ? env : DRENMOR_CUPS_STATE;
}

}  // namespace testsupport
