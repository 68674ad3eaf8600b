/*
 * Takes each job status change through trackjobstatus and passes it on by the configured route:
 * the service, a status file or a CSV. Everything lives in one shared trackingstate, set up by the
 * first call, which loads the settings and queues the lines a former run left over. In service
 * mode processtrackingqueue works through the queue, moves failures to the retry list and may
 * start a further pass by calling trackjobstatus again. The file routes write at once and keep
 * nothing for a later try. Log lines gather in memory until flushlog writes them.
 */
#include "services/web/externaltrack.h"

#include <memory>
#include <random>
#include <stdexcept>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrsystem.h"
#include "base/zycommon.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/inifile.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "services/web/orderupdate.h"
#include "base/sessionhook.h"

namespace {

// The queue and the retry list hold lines in the same "job|status|user" form, so lines can move
// between them and the left-over file unchanged.
struct trackingstate {
  externaltrackingdefn settings;
  StringList queue;
  StringList retry;
  StringList log;
  // Counted in days; 0 means that no failure is being timed.
  platform::TDateTime firstfailure = 0;
  bool started = false;  // the left-over file has been read
  bool leftoverheld = false;  // its lines are in the queue and the file is still there
  std::string programname;
  std::function<bool(int)> chance;
};

// Built at first use, so it does not depend on the order in which global objects are initialised.
trackingstate& state() {
  static trackingstate s;
  return s;
}

bool randomchance(int n) {
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<int>(0, n - 1)(generator) == 0;
}

// A name set by settrackingprogramname wins. Otherwise the last extension is cut off, so
// "monitor.exe" gives "monitor"; a dot in first place is kept, since cutting there would leave an
// empty name.
std::string programname() {
  if (!state().programname.empty()) return state().programname;
  std::string name = exefilename();
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

std::string leftoverfile() { return localfolder() + programname() + "Lastexternaltrack.txt"; }

std::string nowtext() {
  return platform::datetimetostr(platform::now(), platform::FormatSettings());
}

// Lines are cleared only after a successful write, so a failed one leaves them to go out with the
// next flush. The same holds while no log name is set.
void flushlog() {
  trackingstate& s = state();
  if (s.log.Count() == 0 || s.settings.logname.empty()) return;
  if (!platform::folderexists(s.settings.logfolder)) (void)platform::forcefolders(s.settings.logfolder);
  if (addlinestofile(s.settings.logname, s.log)) s.log.Clear();
}

}  // namespace

void loadtrackingsettings() {
  if (trackingsettingsloaded) return;
  // Set before reading, so the settings are loaded once even if the file gives nothing useful;
  // resettracking clears the flag again.
  trackingsettingsloaded = true;
  externaltrackingdefn& t = state().settings;
  const platform::IniFile ini(zyfilesfolder + "tracking.data", false);
  t.trackingws = platform::trimmed(ini.ReadString("Tracking", "WS", ""));
  t.trackingmode = ini.ReadInteger("Tracking", "Mode", 0);
  t.vcatrkext = ini.ReadString("Tracking", "vcaext", ".vcatrk");
  const std::string folder = platform::trimmed(ini.ReadString("Tracking", "Folder", ""));
  if (t.trackingmode == 2) {
    if (folder.empty())
      t.trackingmode = 0;
    else
      t.vcatrkfolder = addslash(folder);
  } else if (t.trackingmode == 3) {
    t.vcatrkfolder = folder.empty() ? zyfilesfolder : addslash(folder);
  }
  t.logfolder = zyfilesfolder + "logs/";
  const auto& chance = state().chance;
  if (chance ? chance(30) : randomchance(30)) (void)deleteoldfiles(t.logfolder, "*externaltrack.log", 21);
  t.logname = t.logfolder + todaydd() + "externaltrack.log";
  StringList& log = state().log;
  log.Add("");
  log.Add(nowtext() + " " + localipaddress() + " " + processidtext());
  // Logs the mode after the folder check above, so mode 2 without a folder shows as 0.
  log.Add(inttotext(t.trackingmode));
  flushlog();
}

namespace {

// One line to the service; true when it was accepted.
bool sendstatusviaservice(const std::string& jobtext, jobnumber job, const std::string& status,
                          const std::string& user) {
  StringList& log = state().log;
  const std::string line = nowtext() + " " + localipaddress() + " " + zyusercode + " " + jobtext +
                           " " + status + " " + user;
  // Any std::exception, from a missing address to a SOAP fault, ends as log lines and false. The
  // caller therefore treats it like a refusal and puts the line on the retry list.
  try {
    Order_status_upd request;
    request.iP_Store = jobtext.substr(0, 3);
    request.iP_Reference = job;
    request.ip_User = user;
    request.iP_Status = status;
    // Neither dot reaches the service: orderstatusenvelope writes both elements empty whatever
    // these fields hold.
    request.iP_Warehouse_data = ".";
    request.iP_Logistic_data = ".";
    const auto client = GetOrder_UpdateObj(false, state().settings.trackingws);
    const Order_status_updResponse reply = client->Order_status_update(request);
    log.Add(line + (reply.oP_ok ? " OK" : " Not worked"));
    log.Add(reply.oP_ErrorMessage);
    log.Add(reply.oP_Result);
    return reply.oP_ok;
  } catch (const std::exception& e) {
    log.Add(line);
    log.Add("Error");
    log.Add(e.what());
    return false;
  }
}

void processtrackingqueue() {
  trackingstate& s = state();
  if (s.settings.trackingws.empty()) {
    s.log.Add(nowtext() + " no service address");
    return;
  }
  // Times are in days, so two minutes are 2/1440. The limit is tested between lines, so a call
  // already under way can run past it.
  const platform::TDateTime deadline = platform::now() + 2.0 / platform::MinutesPerDay;
  int index = 0, failures = 0;
  bool sent = false;
  // index counts lines stepped over. Handled lines are deleted and the next one moves up into
  // their place, so index moves on only when lines are skipped.
  while (index < s.queue.Count() && platform::now() < deadline) {
    const std::string line = s.queue[index];
    StringList parts;
    splitline(line, parts, '|');
    const std::string jobtext = platform::trimmed(listitem(parts, 0));
    const std::string status = listitem(parts, 1);
    const std::string user = listitem(parts, 2);
    const jobnumber job = texttojobnumber(jobtext);
    if (job != 0) {
      if (sendstatusviaservice(jobtext, job, status, user)) {
        s.queue.Delete(index);
        failures = 0;
        sent = true;
      } else {
        s.retry.Add(line);
        if (s.firstfailure == 0) s.firstfailure = platform::now();
        s.queue.Delete(index);
        if (++failures > 3) {
          // Reached at the fourth failure in a row. With 30 lines left in the queue, index moves
          // on by 30 / 3 + 2 = 12; the skipped lines stay queued for a later pass. Setting
          // failures to 2 means that two more failures in a row skip again, while one success
          // resets the count to 0.
          index += s.queue.Count() / 3 + 2;
          failures = 2;
        }
      }
    } else {
      // An empty line goes quietly; a line without a job number would never go: it is
      // dropped so that it cannot hold up the lines behind it.
      if (texttoint(status) != 0 || !user.empty())
        s.log.Add(nowtext() + " Dropped a line without a job number: " + line);
      s.queue.Delete(index);
    }
  }
  const double minute = 1.0 / platform::MinutesPerDay;
  // A delivery in this pass is required as a sign that the service answers; without it the retry
  // list would be sent again to a service that is still failing.
  if (s.firstfailure != 0 && platform::now() - s.firstfailure > minute && sent) {
    s.queue.AddStrings(s.retry);
    s.retry.Clear();
    // Starts the next pass at the front of the queue. The line it adds has no job number, status
    // or user, so it is removed without a log entry. The nested pass can do the same again, but
    // each further level needs a delivery of its own, which ends the recursion.
    if (index < 99) trackjobstatus(0, "", 0);
    // Lines that failed again in the nested pass stay on the retry list, timed from now.
    s.firstfailure = s.retry.Count() > 0 ? platform::now() : 0;
  }
}

void writestatusfile(jobnumber jobnum, int status, const std::string& user) {
  const externaltrackingdefn& t = state().settings;
  std::string line;
  addfield(line, jobnumbertotext(jobnum), ';');
  // The file carries the status raised by 1000, so 45 is written as 1045; appendstatuscsv writes
  // it unchanged.
  addfield(line, inttotext(status + 1000), ';');
  addfield(line, todayyymmdd() + timehhnnss(), ';');
  addfield(line, user, ';');
  StringList lines;
  lines.Add(line);
  // The name changes with the minute, so changes within the same minute go to the same file.
  const std::string name = t.vcatrkfolder + "Ext_" + timehhnn() + t.vcatrkext;
  if (!addlinestofile(name, lines)) zysessionlog("External tracking line not written " + name + ": " + line);
}

// The line has no user field. trackjobstatus has already taken the change out of the queue, so
// after a failed write it remains only in the session log text.
void appendstatuscsv(jobnumber jobnum, int status) {
  const externaltrackingdefn& t = state().settings;
  std::string line;
  addfield(line, jobnumbertotext(jobnum), defaultdelim);
  addfield(line, inttotext(status), defaultdelim);
  addfield(line, todayyymmdd() + timehhnnss(), defaultdelim);
  StringList lines;
  lines.Add(line);
  if (!addlinestofile(t.vcatrkfolder + "Statustoprocess.csv", lines))
    zysessionlog("Status line not written " + t.vcatrkfolder + "Statustoprocess.csv: " + line);
}

}  // namespace

void trackjobstatus(int status, const std::string& user, jobnumber jobnum) {
  trackingstate& s = state();
  // Runs before the new change is queued, so the older left-over lines stand ahead of it.
  if (!s.started) {
    s.started = true;
    loadtrackingsettings();
    const std::string leftover = leftoverfile();
    if (platform::fileexists(leftover)) {
      StringList lines;
      readtextlist(lines, leftover);
      for (const std::string& line : lines)
        if (!platform::trimmed(line).empty()) s.queue.Add(line);
      // The file stays until its lines are delivered or written back below, so a stop in
      // between loses none of them.
      s.leftoverheld = true;
    }
  }
  // Queued in every mode; the modes that do not use the queue take this last line off again.
  // Left-over lines ahead of it stay, so a run in another mode does not discard what service mode
  // still owed.
  s.queue.Add(jobnumbertotext(jobnum) + "|" + inttotext(status) + "|" + user);
  switch (s.settings.trackingmode) {
    case 1:
      processtrackingqueue();
      break;
    case 2:
      s.queue.Delete(s.queue.Count() - 1);
      writestatusfile(jobnum, status, user);
      break;
    case 3:
      s.queue.Delete(s.queue.Count() - 1);
      appendstatuscsv(jobnum, status);
      break;
    default:
      s.queue.Delete(s.queue.Count() - 1);  // tracking is off
  }
  if (s.leftoverheld) {
    // Nothing left: the file goes. Otherwise it now holds what is still undelivered.
    if (s.queue.Count() + s.retry.Count() == 0) {
      const int code = deletefile(leftoverfile());
      if (code == 0 || code == 2) s.leftoverheld = false;
    } else if (finishtracking()) {
      s.leftoverheld = false;
    }
  }
  flushlog();
}

bool finishtracking() {
  trackingstate& s = state();
  StringList lines;
  lines.AddStrings(s.queue);
  lines.AddStrings(s.retry);
  if (lines.Count() == 0) return true;
  const std::string file = leftoverfile();
  // The text goes to a second file that is then renamed into place, so a write that fails halfway
  // leaves the former left-over file whole.
  const std::string temporary = file + ".tmp";
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  if (!writeansifile(text, temporary)) return false;  // the lines as they are (UTF-8)
  return renamefile(temporary, file) == 0;
}

// The program name and the chance function are kept, so a test that has set them can reset and
// begin a new run with the same ones.
void resettracking() {
  trackingstate& s = state();
  s.settings = externaltrackingdefn();
  s.queue.Clear();
  s.retry.Clear();
  s.log.Clear();
  s.firstfailure = 0;
  s.started = false;
  s.leftoverheld = false;
  trackingsettingsloaded = false;
}

// These three return references to the live state, so what they show changes with the next tracked
// change or reset.
const externaltrackingdefn& externaltracking() { return state().settings; }
const StringList& trackingqueue() { return state().queue; }
const StringList& trackingretrylist() { return state().retry; }
void settrackingprogramname(const std::string& name) { state().programname = name; }
void settrackingchance(std::function<bool(int)> chance) { state().chance = std::move(chance); }
