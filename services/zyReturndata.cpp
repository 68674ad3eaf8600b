/*
 * Writes and reads the rows of returned items and keeps the code and name lists that describe
 * them. OpenReturn comes first: it makes the shared table object in globalzydataapp and fills the
 * lists. The lookups find an entry's position in one list and take the same position of its
 * partner, so both must be changed together. Rows pass through the table's one record buffer d,
 * which every read overwrites. The save methods store the lists as they stand in memory.
 */
#include "services/zyReturndata.h"

#include <exception>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/zycommon.h"
#include "order/codevocab.h"
#include "platform/stringlist.h"
#include "services/Vzqi_reasoncodes.h"
#include "tables/zydataapp.h"
#include "tables/zysettings.h"
#include "base/sessionhook.h"

namespace {

tzysettings* settings() { return zydataappassigned() ? getsettingsobj() : nullptr; }

// Callers fetch the pointer anew each time instead of keeping it, because CloseReturn frees the
// object.
tzyreturn* table() { return zydataappassigned() ? globalzydataapp->Returnobj.get() : nullptr; }

// Both lists are emptied before the settings are looked for, so without settings they end up empty
// rather than stale.
void fromsettings(const char* prefix, StringList& codes, StringList& names) {
  codes.Clear();
  names.Clear();
  if (tzysettings* s = settings()) s->findmatchingid(prefix, &codes, &names);
}

bool savefamily(const char* prefix, StringList& codes, StringList& names) {
  tzysettings* s = settings();
  return s && s->setmatchingid(prefix, &codes, &names);
}

void nametocode(const StringList& names, const StringList& codes, const std::string& aname,
                std::string& acode) {
  acode.clear();
  const int i = names.IndexOf(aname);
  if (i >= 0 && i < codes.Count()) acode = codes[i];
}

// An unknown code comes back as its own name, so a line of getreturnsforajob still shows
// something; nametocode gives an empty text instead.
void codetoname(const StringList& codes, const StringList& names, const std::string& acode,
                std::string& aname) {
  aname = acode;
  const int i = codes.IndexOf(acode);
  if (i >= 0 && i < names.Count()) aname = names[i];
}

// The fixed texts of the numbers 1 to 255 that have one, with four-digit codes.
void fixed(void (*name)(int, std::string&), StringList& codes, StringList& names) {
  codes.Clear();
  names.Clear();
  for (int i = 1; i <= 255; ++i) {
    std::string text;
    name(i, text);
    // A number whose text is just its own digits counts as having none: for 7 the text "7" is
    // skipped, any other text is stored under "0007".
    if (text == inttotext(i)) continue;
    codes.Add(fourdigits(i));
    names.Add(text);
  }
}

}  // namespace

void tReturnObj::OpenReturn(const std::string& userid) {
  // A table object that already exists is used but not claimed: ReturnOpened then stays as it was,
  // so CloseReturn leaves a table opened elsewhere alone.
  if (zydataapp* app = globalzydataapp; app && !app->Returnobj) {
    ReturnOpened = app->opengrouptable(app->Returnobj, &tzyreturn::createreturntable,
                                       &tzyreturn::openprimary);
    app->returnopened = ReturnOpened;
  }
  OperatorID = userid;
  // Must be read before the lists are loaded, since loaddepartments and loadreasons choose their
  // source by it.
  Usefixedreasons = findbool(settings(), "Usefixedreasons", true);
  loaddepartments();
  loadreasons();
  loadmachines();
  loadnontol();
}

void tReturnObj::CloseReturn() {
  if (!ReturnOpened) return;
  ReturnOpened = false;
  zydataapp* app = globalzydataapp;
  if (!app || !app->Returnobj) return;
  // The flush comes before the table object is freed, because the error text is read from that
  // object.
  if (!app->Returnobj->forceflush())
    app->addopenlog("Returns not stored: " + app->Returnobj->lasterrmess());
  zydataapp::closegrouptable(app->Returnobj);
}

bool tReturnObj::Addreturn(const returndefn& RD) {
  tzyreturn* t = table();
  if (!t || !t->TableOpen) return false;
  returndefn r = RD;
  // The number is found before the record goes into t->d: findnextlineno reads the job's rows
  // through the same buffer and would overwrite it.
  if (r.lineno <= 0) r.lineno = findnextlineno(r.jobnum);
  t->d = r;
  return t->adddata();
}

int tReturnObj::findnextlineno(int ajobnum) {
  tzyreturn* t = table();
  if (!t) return 1;
  t->repeatlastsql = true;
  if (t->readreturnsforajob(inttotext(ajobnum)) <= 0) return 1;
  int highest = 0;
  t->WhileNotEOF([&] {
    t->readdata();
    if (t->d.lineno > highest) highest = t->d.lineno;
  });
  return highest + 1;
}

// Lines are added to what alist already holds; it is not cleared here.
int tReturnObj::getreturnsforajob(int ajobnum, StringList* alist) {
  if (!alist) return 0;
  tzyreturn* t = table();
  if (!t) return 0;
  t->clearcds();
  t->repeatlastsql = true;
  const int rows = t->readreturnsforajob(inttotext(ajobnum));
  if (rows <= 0) return 0;
  std::string previous;
  bool first = true;
  t->WhileNotEOF([&] {
    t->readdata();
    if (t->d.jobnum != ajobnum) return;
    // An eye of 0 becomes an empty text, not a zero character inside the line.
    const std::string eye = t->d.Eye ? std::string(1, static_cast<char>(t->d.Eye)) : std::string();
    // Only the row before is compared, so the rows of one rejection must come one after another to
    // share a line. The flag first is needed because an empty Rejected would equal the initial
    // previous.
    if (first || t->d.Rejected != previous) {
      std::string dept, reason, line = showdate(t->d.Rejected.substr(0, 6), true);
      getdepartmentname(t->d.Departmentcode, dept);
      getreasonname(t->d.Reasoncode, reason);
      addfield(line, dept, ',');
      addfield(line, reason, ',');
      addfield(line, eye, ',');
      alist->Add(line);
    } else if (alist->Count() > 0) {
      // The second eye goes straight onto the last line: one ending in "R" becomes one ending in
      // "RL".
      alist->Put(alist->Count() - 1, (*alist)[alist->Count() - 1] + eye);
    }
    previous = t->d.Rejected;
    first = false;
  });
  return rows;
}

void tReturnObj::getdepartmentcode(const std::string& n, std::string& c) {
  nametocode(departmentnamelist, departmentcodelist, n, c);
}
void tReturnObj::getreasoncode(const std::string& n, std::string& c) {
  nametocode(reasonnamelist, reasoncodelist, n, c);
}
void tReturnObj::getmachinecode(const std::string& n, std::string& c) {
  nametocode(machinenamelist, machinecodelist, n, c);
}
void tReturnObj::getnontolcode(const std::string& n, std::string& c) {
  nametocode(nontolnamelist, nontolcodelist, n, c);
}
void tReturnObj::getdepartmentname(const std::string& c, std::string& n) {
  codetoname(departmentcodelist, departmentnamelist, c, n);
}
void tReturnObj::getreasonname(const std::string& c, std::string& n) {
  codetoname(reasoncodelist, reasonnamelist, c, n);
}
void tReturnObj::getmachinename(const std::string& c, std::string& n) {
  codetoname(machinecodelist, machinenamelist, c, n);
}
void tReturnObj::getnontolname(const std::string& c, std::string& n) {
  codetoname(nontolcodelist, nontolnamelist, c, n);
}

void tReturnObj::getmachinesfordepartment(const std::string& adept, std::string& amachines) {
  amachines = findid(settings(), "_DEPTMACH" + adept, "");
}

void tReturnObj::getordertypename(int acode, std::string& aname) { aname = ordtypestr(acode); }

void tReturnObj::loaddepartments() {
  if (Usefixedreasons) {
    fixed(&departmentname, departmentcodelist, departmentnamelist);
    return;
  }
  fromsettings("_DEPT", departmentcodelist, departmentnamelist);
  // The prefix "_DEPT" also matches the "_DEPTMACH" settings, which show up here as codes starting
  // with "MACH" and are no departments. The loop runs backwards so that a deletion does not shift
  // entries still to be checked.
  for (int i = departmentcodelist.Count() - 1; i >= 0; --i)
    if (samestart(departmentcodelist[i], "MACH")) {
      departmentcodelist.Delete(i);
      departmentnamelist.Delete(i);
    }
}

void tReturnObj::loadreasons() {
  if (Usefixedreasons)
    fixed(&reasonname, reasoncodelist, reasonnamelist);
  else
    fromsettings("_REAS", reasoncodelist, reasonnamelist);
  StringList lines;
  for (int i = 0; i < reasoncodelist.Count(); ++i)
    lines.Add(reasoncodelist[i] + "=" + (i < reasonnamelist.Count() ? reasonnamelist[i] : ""));
  // The error code keeps a failed folder creation from throwing; the write below then fails and is
  // logged.
  std::error_code ec;
  std::filesystem::create_directories(zyfilesfolder + "reports", ec);
  std::string error;
  if (!platform::writefileatomic(zyfilesfolder + "reports/reasoncodesloaded.txt", lines.Text(), &error))
    zysessionlog("Reason codes report not written: " + error);
}

void tReturnObj::loadmachines() { fromsettings("_MACHINE", machinecodelist, machinenamelist); }

void tReturnObj::loadnontol() {
  fromsettings("_NTOL", nontolcodelist, nontolnamelist);
  // The built-in list is used only when the settings gave nothing; a single stored supplier
  // replaces it entirely.
  if (!nontolcodelist.Empty()) return;
  static const std::pair<const char*, const char*> builtin[] = {
      {"NK", "N/K"},         {"ESSI", "ESSILOR"},   {"HOYA", "HOYA"},       {"ZEIS", "ZEISS"},
      {"NIKO", "NIKON"},     {"SEIK", "SEIKO"},     {"SHAM", "SHAMIR"},     {"KODA", "KODAK"},
      {"SIGN", "SIGNET"},    {"RODE", "RODENSTOCK"}, {"NORV", "NORVILLE"}, {"WLC", "WLC"},
      {"JAI", "JAI KUDO"},   {"YOUN", "YOUNGERS"}};
  for (const auto& [code, name] : builtin) {
    nontolcodelist.Add(code);
    nontolnamelist.Add(name);
  }
}

bool tReturnObj::savedepartments() {
  // The department machine lists share the prefix: they are put back after the family is
  // replaced.
  tzysettings* s = settings();
  if (!s) return false;
  StringList machcodes, machlists;
  s->findmatchingid("_DEPTMACH", &machcodes, &machlists);
  bool ok = s->setmatchingid("_DEPT", &departmentcodelist, &departmentnamelist);
  // A list that cannot be put back turns the result false but does not stop the loop, so the
  // remaining ones are still restored.
  for (int i = 0; i < machcodes.Count(); ++i)
    if (!s->setid("_DEPTMACH" + machcodes[i], machlists[i])) ok = false;
  return ok;
}

// With Usefixedreasons set, the lists hold the fixed texts, and those are what gets stored.
bool tReturnObj::savereasons() { return savefamily("_REAS", reasoncodelist, reasonnamelist); }
bool tReturnObj::savemachines() {
  return savefamily("_MACHINE", machinecodelist, machinenamelist);
}
bool tReturnObj::savenontol() { return savefamily("_NTOL", nontolcodelist, nontolnamelist); }

bool tReturnObj::savemachinesfordepartment(const std::string& adept, const std::string& amachines) {
  tzysettings* s = settings();
  return s && s->setid("_DEPTMACH" + adept, amachines);
}
