/*
 * Runs one child process and follows it through a handle, a flag and an exit code. LaunchChase
 * checks the id, fills ChaseInfo and starts the copy; IsRunning polls the handle and, once the
 * copy has ended, stores its code and drops the handle. That poll leaves Launched as it was, so
 * after a copy ends by itself CloseDown must run before LaunchChase will start another.
 */
#include "services/chaseobj.h"

#include "base/qzrfolders.h"
#include "base/qzrsystem.h"

bool chaseuseridok(const std::string& userid) {
  if (userid.empty()) return false;
  for (const char c : userid) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

void tChaseObj::LaunchChase(const std::string& userid) {
  if (Launched) return;
  LastError.clear();
  if (!chaseuseridok(userid)) {
    LastError = "Chasing not started: the user id \"" + userid + "\" holds characters other than "
                "letters, digits, \".\", \"_\" and \"-\"";
    return;
  }
  ChaseInfo.program = Program.empty() ? exename() : Program;
  ChaseInfo.args = {ChaseInfo.program, "CHASE", "USER=" + userid};
  ChaseInfo.folder.clear();
  if (!platform::startprocess(ChaseInfo.program, ChaseInfo.args, ChaseInfo.folder, ChaseProc,
                              LastError)) {
    ChaseProc = platform::ProcessHandle();
    Launched = false;
    return;
  }
  // A copy that ended at once leaves Launched false, with its code already in ExitWord.
  Launched = IsRunning();
}

bool tChaseObj::IsRunning() {
  if (!ChaseProc.running()) return false;
  int code = 0;
  if (platform::processrunning(ChaseProc, code)) return true;
  ExitWord = static_cast<unsigned>(code);
  // With the handle emptied, later calls stop at the first test and ExitWord keeps its value.
  ChaseProc = platform::ProcessHandle();
  return false;
}

bool tChaseObj::CloseDown() {
  if (Launched && IsRunning()) {
    // The copy and whatever it started: its process group ends with it.
    platform::stopprocess(ChaseProc, 5000);
    ChaseProc = platform::ProcessHandle();
    ExitWord = 0;
  }
  Launched = IsRunning();
  return !Launched;
}
