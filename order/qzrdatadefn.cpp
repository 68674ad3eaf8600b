#include "order/qzrdatadefn.h"

#include <exception>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/sessionhook.h"
#include "platform/formatsettings.h"
#include "platform/system.h"

tQZRDatadefn* globalqzrdata = nullptr;

namespace {

constexpr const char* SessionLogFile = "VantorraServer.log";
constexpr const char* PrintLogFile = "Printing.log";

std::string datetimetext() { return platform::datetimetostr(platform::now(), platform::appformatsettings()); }

std::string dayofmonth() { return todayyymmdd().substr(4, 2); }

}  // namespace

tQZRDatadefn::tQZRDatadefn() {
  initrun = false;
  init();
  initrun = true;
}

tQZRDatadefn::~tQZRDatadefn() {
  UserLangMess.reset();
  QZRLoglist.reset();
}

void tQZRDatadefn::init() {
  if (initrun) return;
  testingmode = false;
  reportmode = false;
  // The shared messages: the application is the component, which has no name of its own.
  langwritemode = switchpresent("LANG");
  UserLangMess = std::make_unique<langmessdefn>("", datafolder(), "Shared", "", langwritemode);
  UserLangMess->langrec->readlangfile("Shared", "");
  QZRLoglist = std::make_unique<StringList>();
}

std::string tQZRDatadefn::getmess(const std::string& s) {
  std::string message = s;
  if (UserLangMess) UserLangMess->findmessage(message);
  return message;
}

void tQZRDatadefn::setmess(const std::string& s, const std::string& newmess) {
  if (!UserLangMess) return;
  UserLangMess->writemessage(s, newmess);
  UserLangMess->langrec->savefile();
}

std::string tQZRDatadefn::sessionlogname() { return dayofmonth() + SessionLogFile; }

std::string tQZRDatadefn::printlogname() { return dayofmonth() + PrintLogFile; }

void tQZRDatadefn::trimlog() {
  while (QZRLoglist->Count() > MaxLogLines) QZRLoglist->Delete(0);
}

void tQZRDatadefn::addsessionlog(const std::string& messagestr) {
  if (!QZRLoglist) QZRLoglist = std::make_unique<StringList>();
  try {
    const std::string pidtext = " " + padint6(platform::processid());
    QZRLoglist->Add(datetimetext() + " " + pidtext + " " + messagestr);
    const std::string folder = addslash(logfolder);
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
      for (const std::string& name : {day + "_" + pid.substr(pid.size() - 1) + "_" + SessionLogFile,
                                      day + "_" + pid + "_" + SessionLogFile}) {
        if (!openforappend(file, folder + name)) continue;
        file.writeln(datetimetext() + " " + pidtext + " " + messagestr + " [" + inttotext(code) + "]");
        closeappendfile(file);
        break;
      }
    }
  } catch (const std::exception& e) {
    QZRLoglist->Add(std::string("Exception ") + e.what() + " writing " + messagestr);
  }
  trimlog();
}

void tQZRDatadefn::addloglist(const StringList& messagelist, const std::string& filename) {
  if (!QZRLoglist) QZRLoglist = std::make_unique<StringList>();
  try {
    StringList lines;
    for (const std::string& line : messagelist) {
      const std::string entry = datetimetext() + " " + line;
      QZRLoglist->Add(entry);
      lines.Add(entry);
    }
    appendlisttofile(lines, addslash(logfolder) + filename);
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
  const std::string filesfolder = datafolder();
  std::string logs = addslash(filesfolder) + "logs";
  if (!platform::folderexists(logs)) platform::forcefolders(logs);
  if (!platform::folderexists(logs)) logs = filesfolder;
  globalqzrdata->logfolder = addslash(logs);
  // The layers below reach the session log and the shared messages through these hooks.
  setsessionloghook(addcurrentsessionlog);
  setsessionmesshook([](const std::string& s) {
    tQZRDatadefn* d = getcurrentdatadefn();
    return d ? d->getmess(s) : s;
  });
}

void freeglobalqzrdata() {
  setsessionloghook(nullptr);
  setsessionmesshook(nullptr);
  delete globalqzrdata;
  globalqzrdata = nullptr;
}

tQZRDatadefn* getcurrentdatadefn() { return globalqzrdata; }

void addcurrentsessionlog(const std::string& s) {
  try {
    if (tQZRDatadefn* d = getcurrentdatadefn()) d->addsessionlog(s);
  } catch (...) {
  }
}
