// External job-status tracking: every job status change handed over by the location table
// reaches the outside tracking party in the way "tracking.data" (in zyfilesfolder, section
// [Tracking]) chooses:
//   Mode=1  through the order-status service at WS (Order_UpdateObj), with a retry list;
//   Mode=2  as one line per change in "Ext_<hhnn><vcaext>" in Folder (an empty Folder
//           switches tracking off);
//   Mode=3  as one line per change appended to "Statustoprocess.csv" in Folder (an empty
//           Folder means zyfilesfolder);
//   else    not at all.
// The settings are read once, when the first location table opens or at the first change of
// the run, whichever comes first; that sets trackingsettingsloaded (base/zycommon.h), which
// location tables follow.
//
// Mode 1 keeps undelivered changes in a queue ("job|status|user" lines, oldest first) and a
// retry list. A pass over the queue takes at most two minutes. A delivered line leaves the
// queue; a failed one (no answer, a fault, or a reply whose oP_ok is false) goes to the retry
// list, and after more than three failures in a row the pass skips a third of the queue. Once
// a minute has gone since the first failure and the pass delivered something, the retry list
// goes back into the queue for another pass. A line whose job number is not a number is
// dropped and logged. At shut-down (finishtracking) what is left in the queue and the retry
// list is written to "<program>Lastexternaltrack.txt" in the local folder, which the first
// change of the next run reads before its own. That file is deleted only once all its lines
// are delivered; while some are not, it is rewritten with what is still waiting, so a run
// that stops before finishtracking loses no line.
//
// Each run and each service call is logged to zyfilesfolder + "logs/" + dd +
// "externaltrack.log"; on one load in 30 such logs older than 21 days are deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/jobnumber.h"
#include "base/qzrtypes.h"

struct externaltrackingdefn {
  std::string trackingws;    // the service address (mode 1)
  int trackingmode = 0;      // 0 off, 1 service, 2 status files, 3 CSV
  std::string vcatrkfolder;  // the exchange folder, with a trailing "/"
  std::string vcatrkext;     // the status-file extension (mode 2)
  std::string logfolder;
  std::string logname;       // the log file of this run
};

// Hands one job status change to external tracking.
void trackjobstatus(int status, const std::string& user, jobnumber jobnum);
// Reads "tracking.data" and starts the run's log, unless done already (trackingsettingsloaded).
void loadtrackingsettings();

// Writes the queue and retry list for the next run (nothing when both are empty); true when
// that succeeded or there was nothing to write. The state stays as it is.
[[nodiscard]] bool finishtracking();
// Forgets everything: settings, queue, retry list, first-failure time, and clears
// trackingsettingsloaded (a new run, for the tests).
void resettracking();

// The state, for the tests.
const externaltrackingdefn& externaltracking();
const StringList& trackingqueue();
const StringList& trackingretrylist();

// The program's name without extension, which names the left-over file; the running
// program's file name unless a test sets another (empty restores it).
void settrackingprogramname(const std::string& name);
// Whether this load cleans up old logs, given the odds "one in n"; random unless a test sets
// another (an empty function restores it).
void settrackingchance(std::function<bool(int n)> chance);
