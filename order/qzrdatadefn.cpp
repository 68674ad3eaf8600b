/*
 * Builds, resets and tears down the object that holds the order being entered together with its
 * session, catalogue records, trace and messages, and keeps its logs. The constructor runs init,
 * which creates the parts and then has clearinputrec empty the order; the same clearinputrec
 * starts later orders while keeping the lab's entry settings. Log lines go to a list in memory,
 * capped in length, and to a file of the day when a logs folder is known. createglobalqzrdata
 * makes the shared object, loads the lab's data and installs the hooks through which lower layers
 * log and translate, and freeglobalqzrdata undoes this.
 */
#include "order/qzrdatadefn.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/sessionhook.h"
#include "platform/formatsettings.h"
#include "platform/system.h"
#include "platform/userprompt.h"
#include "catalogue/dataobj.h"
#include "catalogue/framedetail.h"
#include "catalogue/lensdetail.h"
#include "catalogue/techdetail.h"
#include "catalogue/treatdetail.h"
#include "traces/macrodefn.h"
#include "traces/omafile.h"
#include "traces/radiilist.h"

tQZRDatadefn* globalqzrdata = nullptr;
// Does not own what it points to. It starts out equal to globalqzrdata, and the hooks follow this
// pointer rather than the global one.
tQZRDatadefn* currentdatadefnptr = nullptr;

namespace {

constexpr const char* SessionLogFile = "VantorraServer.log";
constexpr const char* PrintLogFile = "Printing.log";

std::string datetimetext() { return platform::datetimetostr(platform::now(), platform::appformatsettings()); }

// The fifth and sixth characters of a yymmdd date: "250314" gives "14". Log names built on it come
// round again each month.
std::string dayofmonth() { return todayyymmdd().substr(4, 2); }

}  // namespace

tQZRDatadefn::tQZRDatadefn() {
  // init returns at once when this flag is set, so it has to be false before the call. Setting it
  // afterwards turns any further init into a no-op.
  initrun = false;
  init();
  initrun = true;
}

tQZRDatadefn::~tQZRDatadefn() { done(); }

void tQZRDatadefn::init() {
  if (initrun) return;
  testingmode = false;
  inp.setdefaults();
  Usersessiondata = std::make_unique<usersessiondefn>();
  dataobj = std::make_unique<tdataobj>();
  inpshapelist = std::make_unique<tradiilist>();
  inpshapelist->init();
  inprangedatalist = std::make_unique<StringList>();
  layoutdefnlist = std::make_unique<StringList>();
  wholesalelist = std::make_unique<StringList>();
  omafile = std::make_unique<tomafileobj>();
  omafile->init();
  // Job list and EDI object come from providers that need not be installed; without them these
  // pointers stay null.
  if (providers().jobslist) JobsEnteredlist = providers().jobslist();
  Usersessiondata->UserParams = std::make_unique<StringList>();
  macrodata = std::make_unique<tmacrodefn>();
  if (providers().ediobj) ediobj = providers().ediobj();
  csvformat = std::make_unique<tcsvformatdefn>();
  populardata.init();
  Addframedata = std::make_unique<tAddframedefn>();
  Labtarget.clear();
  // Has to come after the catalogue, trace and lists are created, because it skips those that are
  // still null.
  clearinputrec();
  // The shared messages: the application is the component, which has no name of its own.
  langwritemode = switchpresent("LANG");
  UserLangMess = std::make_unique<langmessdefn>("", datafolder(), "Shared", "", langwritemode);
  UserLangMess->langrec->readlangfile("Shared", "");
  readmessages(*UserLangMess);
  QZRLoglist = std::make_unique<StringList>();
  // These need UserLangMess, created just above. The text obtained for "None" is not just for
  // display: nullcode compares product codes with it.
  genNotWantedCode = getmess("None");
  genNotWantedmess = getmess("No treatment");
  Subs_Saving = 0;
  reportmode = false;
  SupraData.IntelligentSupra = false;
  SupraData.IntelligentSupraAllow = 0;
  Heartbeattime = platform::now();
  // Times are counted in days, so a sixth of a day allows four hours without activity.
  Heartbeatcheck = 1.0 / 6;
  Heartbeatexpired = false;
  Validated = false;
  ConsiderOrderingRange = false;
  Makedebugfolder.clear();
  SICalc.reset();
  Externalloglist = std::make_unique<StringList>();
  UserDetails = std::make_unique<StringList>();
  TMLoaded = false;
}

// Also run by the destructor, so it may meet an object that was already taken down; that is why
// Usersessiondata is tested before its UserParams are released.
void tQZRDatadefn::done() {
  UserLangMess.reset();  // saves the translation records in write mode
  dataobj.reset();
  UserDetails.reset();
  Externalloglist.reset();
  if (Usersessiondata) Usersessiondata->UserParams.reset();
  Usersessiondata.reset();
  JobsEnteredlist.reset();
  omafile.reset();
  inpshapelist.reset();
  leftshapelist.reset();
  inprangedatalist.reset();
  layoutdefnlist.reset();
  wholesalelist.reset();
  ediobj.reset();
  macrodata.reset();
  csvformat.reset();
  populardata.done();
  Addframedata.reset();
  SICalc.reset();
  QZRLoglist.reset();
}

void tQZRDatadefn::inituserdata() {
  usersessiondefn& u = *Usersessiondata;
  for (std::string* s : {&u.UserName, &u.UserAddress1, &u.UserAddress2, &u.UserAddress3, &u.UserAddress4,
                         &u.UserTelephone, &u.UserEmail})
    s->clear();
  // The work file name is stamped with date and time to the second, as in "__TMP250314093005" for
  // 09:30:05.
  u.UniqueWorkfileid = "__TMP" + todayyymmdd() + timehhnnss();
  u.GuestUser = false;
  u.Adminuser = false;
  u.ViewUser = false;
  u.Userlangcode.clear();
  u.Localformatsettings = platform::appformatsettings();
}

void tQZRDatadefn::initlabdata() {
  usersessiondefn& u = *Usersessiondata;
  for (std::string* s : {&u.Labname, &u.Labtele, &u.Labsmtp, &u.Labemail, &u.Labregmessage}) s->clear();
  u.AllowLocalLogin = true;
  u.LabDataread = false;
  u.LabAllowReduceddia = true;
  Unicode = false;
}

// Empties the order in three steps: copy the lab's settings out of inp, clear inp, put them back.
// A setting added to inp that must outlast an order needs a line in both the first and the last
// step.
void tQZRDatadefn::clearinputrec() {
  // What the lab set for order entry survives the new order: all of its limits, the prism
  // limit and corridor allowance too (a copy made with copyover would drop those two, and the
  // lab's values would be lost at the first order after the lab configuration was read).
  const tDefaultsdefn defaults = inp.Inpdefaults;
  const bool allow0axis = inp.inpallow0axis;
  const double pdstep = inp.pdstep;
  const bool needsasign = inp.inprxNeedsaSign;
  const bool checkformatdecpts = inp.inpcheckformatdecpts;
  const bool addisneeded = inp.inpaddisneeded;
  const bool minuscyl = inp.inprxminuscyl;
  const int minminusedge = inp.MinMinusEdge;

  inp.doneextraitems();
  inp.clear();

  inp.Inpdefaults = defaults;
  inp.inpallow0axis = allow0axis;
  inp.pdstep = pdstep;
  inp.inprxNeedsaSign = needsasign;
  inp.inpcheckformatdecpts = checkformatdecpts;
  inp.inpaddisneeded = addisneeded;
  inp.inprxminuscyl = minuscyl;
  inp.MinMinusEdge = minminusedge;
  // Zero will not do for "no frame type yet", since 0 is a real type that CheckPolish and
  // CheckForBothEyes act on.
  inp.frametypecode = -1;

  // The null tests are needed because init calls this before everything exists; leftshapelist, for
  // one, is not created there.
  if (inpshapelist) inpshapelist->clear();
  if (leftshapelist) leftshapelist->clear();
  if (inprangedatalist) inprangedatalist->Clear();
  if (omafile) omafile->clear();
  // Derived from the lab's file format, so it is set anew for each order, after inp.clear.
  if (Usersessiondata && Usersessiondata->LabEDIFileFormat == 5) inp.OpticalisPhysicalonbifo = true;
  if (wholesalelist) wholesalelist->Clear();
  if (dataobj) {
    tdataobj& d = *dataobj;
    for (auto* r : {d.RCLData.get(), d.LCLData.get()})
      if (r) r->clear();
    for (auto* r : {d.RTechdata.get(), d.LTechdata.get()})
      if (r) r->clear();
    for (auto* r : {d.RLensData.get(), d.LLensdata.get()})
      if (r) r->clear();
    for (auto* r : {d.RCoatData.get(), d.LCoatdata.get(), d.RTintData.get(), d.LTintData.get(), d.RUVData.get(),
                    d.LUVData.get()})
      if (r) r->clear();
    if (d.Framedata) d.Framedata->clear();
  }
  DelAddress.Clear();
  InvAddress.Clear();
  SupraData.clearsubs();
}

// Each call that passes restarts the period. With the four hours set in init, calls at 9:00 and
// 12:59 pass, and one at 17:00 fails. A failed call leaves the time alone, so later calls keep
// failing until Heartbeattime is renewed elsewhere; Heartbeatexpired forces the failure regardless
// of the time.
bool tQZRDatadefn::CheckHeartbeat() {
  const platform::TDateTime now = platform::now();
  if (now - Heartbeattime > Heartbeatcheck || Heartbeatexpired) {
    platform::userprompt().showmessage(platform::MessageKind::Warning, "", messdata.inpmess.Inactivetimemess);
    return false;
  }
  Heartbeattime = now;
  return true;
}

void tQZRDatadefn::readmessages(langmessdefn& langmess) { messdata.inpmess.readfrom(langmess); }

// findmessage replaces the text in place, hence the copy. Without a message object, as after done,
// the caller gets its own text back.
std::string tQZRDatadefn::getmess(const std::string& s) {
  std::string message = s;
  if (UserLangMess) UserLangMess->findmessage(message);
  return message;
}

// The language file is saved on each call, so a changed message does not wait for the object to be
// released.
void tQZRDatadefn::setmess(const std::string& s, const std::string& newmess) {
  if (!UserLangMess) return;
  UserLangMess->writemessage(s, newmess);
  UserLangMess->langrec->savefile();
}

std::string tQZRDatadefn::logfolder() const { return dataobj ? dataobj->logfolder : std::string(); }

std::string tQZRDatadefn::sessionlogname() { return dayofmonth() + SessionLogFile; }

std::string tQZRDatadefn::printlogname() { return dayofmonth() + PrintLogFile; }

// Drops lines from the front, the oldest first. QZRLoglist must exist.
void tQZRDatadefn::trimlog() {
  while (QZRLoglist->Count() > MaxLogLines) QZRLoglist->Delete(0);
}

void tQZRDatadefn::addsessionlog(const std::string& messagestr) {
  // The list may be gone, since done releases it; logging must still work then.
  if (!QZRLoglist) QZRLoglist = std::make_unique<StringList>();
  try {
    const std::string pidtext = " " + padint6(platform::processid());
    // The line enters memory before any file is tried, so it is kept there even if no file can be
    // opened.
    QZRLoglist->Add(datetimetext() + " " + pidtext + " " + messagestr);
    const std::string folder = addslash(logfolder());
    if (folder.empty()) {
      // An object that was never given a logs folder keeps its log in memory only.
      trimlog();
      return;
    }
    TextFile file;
    if (openforappend(file, folder + sessionlogname())) {
      file.writeln(datetimetext() + " " + pidtext + " " + messagestr);
      closeappendfile(file);
    } else {
      // Another program holds the day's file: a file of this process takes the line, with the
      // error that refused the day's file.
      const int code = lastioresult;
      const std::string pid = inttotext(platform::processid());
      const std::string day = todayyymmdd();
      // The first name uses the last digit of the process number, the second the whole number:
      // process 4312 on 250314 tries names beginning "250314_2_" and then "250314_4312_". The loop
      // stops at the first file that opens.
      for (const std::string& name : {day + "_" + pid.substr(pid.size() - 1) + "_" + SessionLogFile,
                                      day + "_" + pid + "_" + SessionLogFile}) {
        if (!openforappend(file, folder + name)) continue;
        file.writeln(datetimetext() + " " + pidtext + " " + messagestr + " [" + inttotext(code) + "]");
        closeappendfile(file);
        break;
      }
    }
  } catch (const std::exception& e) {
    // A failure is noted in memory instead of being passed on, because callers log from places
    // that are already handling an error.
    QZRLoglist->Add(std::string("Exception ") + e.what() + " writing " + messagestr);
  }
  trimlog();
}

void tQZRDatadefn::addloglist(const StringList& messagelist, const std::string& filename) {
  if (!QZRLoglist) QZRLoglist = std::make_unique<StringList>();
  try {
    StringList lines;
    for (const std::string& line : messagelist) {
      // Each line gets its own time, and the same entry goes to memory and to the file, which is
      // written in one go after the loop.
      const std::string entry = datetimetext() + " " + line;
      QZRLoglist->Add(entry);
      lines.Add(entry);
    }
    if (!logfolder().empty()) appendlisttofile(lines, addslash(logfolder()) + filename);
  } catch (const std::exception& e) {
    QZRLoglist->Add(std::string("Exception ") + e.what() + " writing " + messagelist.Text());
  }
  trimlog();
}

void tQZRDatadefn::addsessionloglist(const StringList& messagelist) { addloglist(messagelist, sessionlogname()); }

void tQZRDatadefn::addprintloglist(const StringList& messagelist) { addloglist(messagelist, printlogname()); }

void createglobalqzrdata() {
  if (globalqzrdata) return;
  globalqzrdata = new tQZRDatadefn();
  tdataobj& catalogue = *globalqzrdata->dataobj;
  catalogue.filesfolder = datafolder();
  std::string logs = addslash(catalogue.filesfolder) + "logs";
  if (!platform::folderexists(logs)) (void)platform::forcefolders(logs);
  // If the logs folder could not be made, the logs go into the data folder itself.
  if (!platform::folderexists(logs)) logs = catalogue.filesfolder;
  catalogue.logfolder = addslash(logs);
  // The defaults come before findlabdata; run after it, these two calls would overwrite whatever
  // it had set in the same fields.
  globalqzrdata->inituserdata();
  globalqzrdata->initlabdata();
  globalqzrdata->findlabdata();
  // Runs again now that the lab's data has been looked up, so the first order starts empty but
  // with the lab's entry settings carried over.
  globalqzrdata->clearinputrec();
  currentdatadefnptr = globalqzrdata;
  // The layers below reach the session log and the shared messages through these hooks.
  setsessionloghook(addcurrentsessionlog);
  setsessionmesshook([](const std::string& s) {
    tQZRDatadefn* d = getcurrentdatadefn();
    return d ? d->getmess(s) : s;
  });
}

void freeglobalqzrdata() {
  // The hooks go first, so that nothing logged or translated while the object is being destroyed
  // is sent to it.
  setsessionloghook(nullptr);
  setsessionmesshook(nullptr);
  // The current pointer is cleared only if it is about to dangle; one set to another object stays
  // valid.
  if (currentdatadefnptr == globalqzrdata) currentdatadefnptr = nullptr;
  delete globalqzrdata;
  globalqzrdata = nullptr;
}

tQZRDatadefn* getcurrentdatadefn() { return currentdatadefnptr; }

// The session log's writer while the order-and-session object lives. It must stay silent: it
// is the place failures are reported to, called from catch-all handlers that must not raise;
// addsessionlog already keeps its own write failures in the in-memory log, so what still
// arrives here (no memory left for the line) has nowhere else to be written.
void addcurrentsessionlog(const std::string& s) {
  try {
    // With no current object the line is dropped without a word.
    if (tQZRDatadefn* d = getcurrentdatadefn()) d->addsessionlog(s);
  } catch (...) {
    // Silent on purpose: see above.
  }
}
