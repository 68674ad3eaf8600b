// The chase program: job chasing runs as a second copy of the running program, started for
// one user with the arguments "CHASE" and "USER=<id>" (each its own argument; an id holding
// anything but letters, digits, ".", "_" and "-" is refused and nothing starts). tChaseObj
// starts that copy once, tells whether it still runs and ends it.
#pragma once

#include <string>

#include "base/zycommon.h"
#include "platform/process.h"

class tChaseObj {
 public:
  platform::ProcessHandle ChaseProc;
  startupinfodefn ChaseInfo;  // what the copy was started with
  bool Launched = false;
  bool CanRestart = true;
  unsigned ExitWord = 0;      // exit code of the copy once it has ended

  // The program started: the running program's own file (/proc/self/exe) unless set.
  std::string Program;

  // Starts the copy for the user unless one is launched already. Launched tells whether it
  // runs; an id that is refused or a start that fails leaves it false (LastError says why).
  void LaunchChase(const std::string& userid);
  // True while the copy has not ended; once it has, ExitWord holds its exit code.
  bool IsRunning();
  // Ends a running copy with all it started, its process group (SIGTERM, SIGKILL to what is
  // left after 5 s, then reaped; its exit code is recorded as 0). True when no copy is
  // considered launched afterwards.
  bool CloseDown();

  std::string LastError;
};

// True for a user id that may stand in "USER=": one or more letters, digits, ".", "_", "-".
bool chaseuseridok(const std::string& userid);
