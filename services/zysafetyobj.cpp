/*
 * Takes safety spectacle orders from scheme files and stores them with all that belongs to them.
 * The two decode methods turn a file into name=value lines for the safety data, and one of them
 * also separates the plain order lines. writesafety then stores an order, its job, a safety row
 * and new customers, and can write a draft file. The safety table is shared through the
 * application object: OpenSafety opens it when it is not there, and CloseSafety closes it only if
 * this object did the opening. Reads and writes work on the table's one current row, so each read
 * replaces what it held.
 */
#include "services/zysafetyobj.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "catalogue/hashedlist.h"
#include "jobs/QZRDataMod.h"
#include "jobs/jobdata.h"
#include "jobs/orderjoblists.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "order/qzrdatadefn.h"
#include "platform/stringlist.h"
#include "platform/system.h"
#include "platform/textcodec.h"
#include "supplier/qzrxfr.h"
#include "tables/zycustomer.h"
#include "tables/zydataapp.h"
#include "tables/zysafety.h"

using platform::trimmed;

namespace {

// Fetched anew at each use, because OpenSafety and CloseSafety change the shared table. It is null
// without an application object or an open table, so callers test it first.
tzysafety* table() { return zydataappassigned() ? globalzydataapp->SafetytableObj.get() : nullptr; }

// Columns count over the whole line, including the eight characters in front of the data, so a
// record's first field starts at 9.
struct hfield {
  const char* name;
  int column;  // 1-based
  int width;
};

// The address records: the suffixes of the names and the customer field each fills.
const char* const addresssuffixes[] = {"name", "Add1", "Add2", "Add3", "zip", "tele", "cusno"};
// The order is fixed: header records 1, 2 and 3 pick their prefix by position, and writesafety
// reads its addresses 0, 1 and 2 as delivery, invoice and optician.
const char* const addressprefixes[] = {"Del", "Inv", "Opt"};

// Record must be 0 to 2 and field 0 to 6; neither is checked. Record 1 with field 4 gives
// "Invzip".
std::string addressname(int record, int field) {
  const std::string suffix = addresssuffixes[field];
  // "Delname", "DelAdd1", ..., "Delcusno".
  return std::string(addressprefixes[record]) + suffix;
}

// The field numbers follow addresssuffixes, so "Add3" (3) is the town and "cusno" (6) falls to the
// default, the account. It returns a reference, which lets the same function fill, copy and
// compare customers.
std::string& customerfield(customerdefn& c, int field) {
  switch (field) {
    case 0: return c.name;
    case 1: return c.address1;
    case 2: return c.address2;
    case 3: return c.town;
    case 4: return c.postcode;
    case 5: return c.telephone;
    default: return c.account;
  }
}

// The account has no name here, as customers are compared only after being found by that account.
// The order must match cases 0 to 5 of customerfield.
const char* const customerfieldnames[] = {"name", "address1", "address2", "town", "postcode", "telephone"};

bool wholenumber(const std::string& s) {
  // Empty text is no number, and a sign or a space is refused as well, so what passes consists of
  // digits alone.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The value of a name in name=value lines, compared exactly; empty when absent.
std::string valueof(const StringList& lines, const std::string& name) {
  for (const std::string& line : lines) {
    // The whole text in front of the first "=" must equal the name, so "Patref" does not find
    // "Patref1=x". The value may hold further "=" signs, and of repeated names the first line
    // wins.
    const auto eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, name) == 0) return line.substr(eq + 1);
  }
  return std::string();
}

}  // namespace

// These spellings are shared: decodexfr builds the same names from prefixes and fields, and
// writesafety looks up "Ordno", "ExamB" and "DispB" by them. A name changed in one place only
// would lose its value without an error.
const std::array<const char*, 35>& tSafetyObj::safetynames() {
  static const std::array<const char*, 35> names = {
      "Delname", "DelAdd1", "DelAdd2", "DelAdd3", "Delzip", "Deltele", "Delcusno",
      "Invname", "InvAdd1", "InvAdd2", "InvAdd3", "Invzip", "Invtele", "Invcusno",
      "Optname", "OptAdd1", "OptAdd2", "OptAdd3", "Optzip", "Opttele", "Optcusno",
      "ExamA",   "ExamB",   "DispA",   "DispB",   "Patient", "Patref1", "Patref2",
      "Ordno",   "Payable", "Charge1", "Charge2", "Charge3", "Charge4", "Charge5"};
  return names;
}

void tSafetyObj::OpenSafety(const std::string& userid) {
  // A table that is already open is left as it is and SafetyOpened is not set for it, so
  // CloseSafety will not close a table that someone else opened.
  if (zydataapp* app = globalzydataapp; app && !app->SafetytableObj) {
    SafetyOpened = app->opengrouptable(app->SafetytableObj, &tzysafety::createsafetytable,
                                       &tzysafety::openprimary);
    app->safetyopened = SafetyOpened;
  }
  OperatorID = userid;
}

void tSafetyObj::CloseSafety() {
  if (!SafetyOpened) return;
  SafetyOpened = false;
  zydataapp* app = globalzydataapp;
  if (!app || !app->SafetytableObj) return;
  // Flushed and reported before closing, as the message comes from the table object itself. A
  // failed flush does not stop the close.
  if (!app->SafetytableObj->forceflush())
    app->addopenlog("Safety changes not stored: " + app->SafetytableObj->lasterrmess());
  zydataapp::closegrouptable(app->SafetytableObj);
  app->safetyopened = false;
}

bool tSafetyObj::flush() {
  tzysafety* t = table();
  // Without a table there is nothing waiting to be stored, which counts as success.
  return !t || t->forceflush();
}

// Header records become name=value lines and the other lines go unchanged to newxfrlist, in file
// order, ready for writesafety. Both lists are required; after a failed read both are empty and
// the reason is in the log.
void tSafetyObj::decodexfr(const std::string& afilename, StringList* safetydatalist,
                           StringList* newxfrlist) {
  if (!safetydatalist || !newxfrlist) return;
  safetydatalist->Clear();
  newxfrlist->Clear();
  StringList lines;
  try {
    lines.LoadFromFile(afilename);
  } catch (const std::exception& e) {
    Addlog(std::string("Cannot read ") + afilename + ": " + e.what());
    return;
  }
  // The fields lie end to end, each column being the previous column plus its width: 9 + 30 = 39,
  // 39 + 30 = 69. Changing one width therefore moves the fields behind it.
  static const hfield address[] = {{"name", 9, 30}, {"Add1", 39, 30}, {"Add2", 69, 30}, {"Add3", 99, 30},
                                    {"zip", 129, 10}, {"tele", 139, 20}, {"cusno", 159, 6}};
  static const hfield charges[] = {{"ExamA", 9, 7}, {"ExamB", 16, 7}, {"DispA", 23, 7}, {"DispB", 30, 7}};
  static const hfield patient[] = {{"Patient", 9, 30}, {"Patref1", 39, 12}, {"Patref2", 51, 12},
                                    {"Ordno", 63, 8}, {"Payable", 71, 30}};
  static const hfield further[] = {{"Charge1", 9, 7}, {"Charge2", 16, 7}, {"Charge3", 23, 7},
                                    {"Charge4", 30, 7}, {"Charge5", 37, 7}};
  for (const std::string& line : lines) {
    // The next tests read characters 7 and 8, so a shorter line cannot be classified and goes to
    // neither list.
    if (line.size() < 8) continue;
    // Character 7 marks a header record. Those never reach newxfrlist, not even one whose number
    // in character 8 is not 1 to 6.
    if (line[6] != 'H') {
      newxfrlist->Add(line);
      continue;
    }
    auto take = [&](const std::string& name, int column, int width) {
      // A line may end early: on a line of 38 characters a field at column 39 is skipped, while a
      // field that is cut short gives the part that is there. Blank fields add no line, and
      // valueof reads a missing line as empty.
      if (static_cast<int>(line.size()) < column) return;
      const std::string v = trimmed(line.substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(width)));
      if (!v.empty()) safetydatalist->Add(name + "=" + v);
    };
    const char record = line[7];
    if (record >= '1' && record <= '3') {
      // For record 2 the prefix is number 1, "Inv", so its field at column 129 becomes "Invzip".
      for (const hfield& f : address) take(addressprefixes[record - '1'] + std::string(f.name), f.column, f.width);
    } else if (record == '4') {
      for (const hfield& f : charges) take(f.name, f.column, f.width);
    } else if (record == '5') {
      for (const hfield& f : patient) take(f.name, f.column, f.width);
    } else if (record == '6') {
      for (const hfield& f : further) take(f.name, f.column, f.width);
    }
  }
}

void tSafetyObj::decodeediorder(const std::string& afilename, StringList* safetydatalist,
                                StringList* edilist) {
  if (!safetydatalist) return;
  safetydatalist->Clear();
  StringList own;
  // A caller that passes edilist also gets the raw lines of the file; otherwise a local list
  // serves and is dropped on return.
  StringList& lines = edilist ? *edilist : own;
  lines.Clear();
  try {
    lines.LoadFromFile(afilename);
  } catch (const std::exception& e) {
    Addlog(std::string("Cannot read ") + afilename + ": " + e.what());
    return;
  }
  // Walking the names and not the file gives the output a fixed order, ignores unknown names and
  // keeps one line per name.
  for (const char* name : safetynames()) {
    const std::string v = trimmed(valueof(lines, name));
    if (!v.empty()) safetydatalist->Add(std::string(name) + "=" + v);
  }
}

// A leading capital letter stands for a number from 10 (A) to 35 (Z) and four more characters
// follow: "B1234" gives "11" + "1234" = "111234". Other text is cut to its first five characters,
// so "1234567" gives "12345". The result need not be a number; writesafety tests that.
void tSafetyObj::convertsourceordno(const std::string& aordno, std::string& result) {
  if (!aordno.empty() && aordno[0] >= 'A' && aordno[0] <= 'Z')
    result = inttotext(aordno[0] - 'A' + 10) + aordno.substr(1, 4);
  else
    result = aordno.substr(0, 5);
}

// On success the row stays in the table's current record, where readsafetydata and writesafety
// pick it up. It returns false when no table is open, when the number does not fit the key column
// or when there is no such row.
bool tSafetyObj::readsafety(jobnumber anum) {
  tzysafety* t = table();
  if (!t || !t->TableOpen) return false;
  int key = 0;
  std::string toowide;
  if (!narrowjobnumber(anum, tzysafety::zytablename, "Jobnum", key, toowide)) return false;
  t->cleardata();
  t->d.jobnum = key;
  if (!t->getself()) {
    // Clears the key set for the search, so that a failed look-up does not leave a half-filled
    // record behind.
    t->cleardata();
    return false;
  }
  (void)t->readdata();
  return t->d.jobnum == key;
}

bool tSafetyObj::readsafetydata(jobnumber anum, StringList& adatalist) {
  adatalist.Clear();
  if (!readsafety(anum)) return false;
  // Undoes the joining in writesafety, which puts "|" between the lines. The table needs no test
  // here, because readsafety has just succeeded on it.
  splitnonempty(table()->d.safetydata, '|', adatalist);
  return true;
}

// The steps depend on each other: the order row supplies the job number, which the job, the safety
// row and the draft then use. Rows flushed by one step stay when a later step fails. An order that
// is already recorded sets errmess yet goes on to the safety row, so the result can be true with a
// message; callers must look at both.
bool tSafetyObj::writesafety(const StringList& safetydatalist, const StringList& xfrlist,
                             std::string& errmess, bool isxfr, tQZRDatadefn* qzr,
                             TQZRDataModule* dm) {
  errmess.clear();
  if (!qzr) qzr = globalqzrdata;
  if (!dm) dm = QZRDataModule;
  if (!qzr || !dm || !dm->DBOrder || !dm->DBJobs) {
    errmess = "The order store is not open";
    return false;
  }
  TDBorder& orders = *dm->DBOrder;
  TDBJobs& jobs = *dm->DBJobs;

  // 2-3: the order.
  if (!HorvexAddMode && isxfr) {
    // A name of its own: another program storing an order at the same moment has another.
    const std::string name = platform::claimfreshfile(tempfolder(), "__tmp" + todayyymmdd() + timehhnnsszzzz(), ".xfr");
    if (name.empty()) {
      errmess = "The order file cannot be written in " + tempfolder();
      return false;
    }
    try {
      xfrlist.SaveToFile(name);
      thashedlist values;
      // xfrtovalues reads from a named file, which is why the lines in memory take the way through
      // a temporary one.
      xfrtovalues(name, &values);
      // Emptied first, so that a field the new file does not mention cannot keep the value of the
      // previous order.
      qzr->clearinputrec();
      valuestoorder(*qzr, values);
    } catch (const std::exception& e) {
      // Only noted here and not returned, so that the temporary file is removed on success and
      // failure alike.
      errmess = std::string("The order file cannot be read: ") + e.what();
    }
    std::error_code ec;
    std::filesystem::remove(name, ec);
    if (!errmess.empty()) return false;
  }

  // 4: the orders row, with the scheme's number as the job number when the order has one.
  orders.cleardborder();
  bool keepjob = false;
  jobnumber keptnumber = 0;
  if (!trimmed(qzr->inp.jobnum).empty()) {
    std::string converted;
    convertsourceordno(trimmed(qzr->inp.jobnum), converted);
    // Checked before the text is turned into a number. "b1234", for example, stays as it is
    // because only capitals are converted, and is refused here.
    if (!wholenumber(converted)) {
      errmess = "The scheme order number " + trimmed(qzr->inp.jobnum) + " gives no job number";
      return false;
    }
    qzr->inp.jobnum = converted;
    keepjob = true;
    keptnumber = texttojobnumber(converted);
  }
  if (qzr->Usersessiondata) qzr->inp.cusno = qzr->Usersessiondata->UserAccount;
  try {
    makeneworderrec(*qzr, orders, true);
  } catch (const jobdatarefused& e) {
    errmess = std::string("The order was not stored: ") + e.what();
    return false;
  }
  // Set after makeneworderrec has built the record, so the scheme's number is the one that stands.
  if (keepjob) orders.orderrec.AutoJobnum = keptnumber;

  // 5: the jobs row holds the job data.
  jobs.cleardbjobs();
  if (keepjob) jobs.jobsrec.AutoJobnum = keptnumber;
  jobs.jobsrec.OrderId = orders.orderrec.OrderId;
  // The job data moves from the order row to the jobs row, so it has to be copied before the two
  // fields are cleared below.
  jobs.jobsrec.JobData = orders.orderrec.Job_Data;
  jobs.jobsrec.TrackData = orders.orderrec.Track_Data;
  orders.orderrec.Job_Data.clear();
  orders.orderrec.Track_Data.clear();

  // 6: a kept number already used by another order refuses the order; the same order id is
  // reported as recorded.
  bool recorded = false;
  if (keepjob) {
    // The checks below read stored rows into the same order record, so the prepared one is set
    // aside and put back on each way out.
    const tdborderrec prepared = orders.orderrec;
    if (dm->ReadJobnum(jobnumbertotext(keptnumber)) && orders.numberofrecords() > 0) {
      orders.firstrecord();
      orders.readrecord();
      if (!platform::sametext(trimmed(orders.orderrec.OrderId), trimmed(prepared.OrderId))) {
        orders.orderrec = prepared;
        errmess = "Job " + jobnumbertotext(keptnumber) + " is already used by another order";
        return false;
      }
      recorded = true;
    }
    // The number may be free while the order id is already stored, so the id is looked up as well.
    if (!recorded && dm->Readjob(prepared.OrderId, "Safety1") && orders.numberofrecords() > 0)
      recorded = true;
    orders.orderrec = prepared;
  }
  if (recorded) {
    // The order and job rows are not written a second time, but the steps below still run and can
    // add a safety row that is absent.
    errmess = "This order is already recorded";
  } else {
    orders.KeepJobNo = keepjob;
    orders.addrecord();
    if (!orders.flush()) {
      errmess = "The order was not stored: " + orders.perrmess;
      return false;
    }
    // This read is only to learn whether a jobs row exists, which decides between update and add.
    // It uses the same record, so the prepared values are put back afterwards, now with the number
    // from the stored order.
    const tdbjobsrec prepared = jobs.jobsrec;
    const bool hasjob = jobs.readjobdataviaSQL(prepared.OrderId);
    jobs.jobsrec = prepared;
    jobs.jobsrec.AutoJobnum = orders.orderrec.AutoJobnum;
    if (hasjob)
      jobs.updaterecord();
    else
      jobs.addrecord(orders.orderrec.AutoJobnum);
    if (!jobs.flush()) {
      errmess = "The job was not stored";
      return false;
    }
  }

  // 7-10: the safety row.
  if (!table() || !table()->TableOpen) OpenSafety("");
  tzysafety* t = table();
  if (!t || !t->TableOpen) {
    // An earlier message is kept, here and below, so the caller sees the first thing that
    // happened.
    if (errmess.empty()) errmess = "The safety table is not open";
    return false;
  }
  const jobnumber jobnum = orders.orderrec.AutoJobnum;
  StringList stored;
  stored.Add("Orderid=" + orders.orderrec.OrderId);
  Addlog(jobnumbertotext(jobnum));
  customerdefn addresses[3];
  for (const std::string& line : safetydatalist) {
    const std::string name = namepart(line);
    bool isaddress = false;
    // Address lines go to one of three customers and stay out of the safety data: "InvAdd3=York"
    // sets the town of addresses[1]. The other lines are stored as they came.
    for (int r = 0; r < 3 && !isaddress; ++r)
      for (int f = 0; f < 7 && !isaddress; ++f)
        if (name == addressname(r, f)) {
          customerfield(addresses[r], f) = rawvaluepart(line);
          isaddress = true;
        }
    if (!isaddress) stored.Add(line);
  }
  safetydefn row;
  row.del_account = addresses[0].account;
  row.inv_account = addresses[1].account;
  row.optician = addresses[2].account;
  row.entered = todayyymmdd();
  // The scheme's own number is the reference; without one the job number takes its place, so the
  // reference is not left empty.
  row.refordno = valueof(stored, "Ordno");
  if (row.refordno.empty()) row.refordno = jobnumbertotext(jobnum);
  row.statuscode = 0;
  // This also settles later imports: a stored row whose chqno is not empty is no longer
  // overwritten below.
  if (texttofloat(valueof(stored, "ExamB")) == 0 && texttofloat(valueof(stored, "DispB")) == 0)
    row.chqno = "NONE";
  std::string joined;
  for (int i = 0; i < stored.Count(); ++i) joined += (i ? "|" : "") + stored[i];
  row.safetydata = joined;
  // The rrefindex value wins unless it is 0, so 0 is stored only when both are 0.
  row.lensindex = qzr->inp.rrefindex != 0 ? qzr->inp.rrefindex : qzr->inp.lrefindex;
  bool written = true;
  std::string toowide;
  if (!narrowjobnumber(jobnum, tzysafety::zytablename, "Jobnum", row.jobnum, toowide)) {
    // The row's key column holds 32 bits: a wider number is refused, never cut.
    Addlog(toowide);
    if (errmess.empty()) errmess = "The safety row was not stored: " + toowide;
    written = false;
  } else if (!readsafety(jobnum)) {
    // Whole-record assignment is needed because readsafety has just changed the current record.
    t->d = row;
    written = t->adddata();
  } else if (t->d.sent.empty() && t->d.chqno.empty()) {
    t->d = row;
    written = t->updatedata();
  }
  // The flush stands first so that it runs even when the add or update has failed.
  written = t->forceflush() && written;
  if (!written && errmess.empty()) errmess = "The safety row was not stored: " + t->lasterrmess();

  // 11-12: the customers; an existing one is only compared.
  Addlog(std::string(HorvexAddMode ? "TRUE" : "FALSE") + " " + (MakeDraftinEDIMode ? "TRUE" : "FALSE") +
         " " + HorvexAddfolder);
  if (!HorvexAddMode) {
    if (tzycustomer* c = zydataappassigned() ? getcustomerobj() : nullptr; c && c->TableOpen) {
      for (customerdefn& a : addresses) {
        // Without an account there is no key to find or add a customer by, so that address is
        // passed over.
        if (trimmed(a.account).empty()) continue;
        if (c->CustomerExists(a.account)) {
          std::string differ;
          // Compares trimmed text, so padding does not count as a difference. The loop takes c->d
          // to be the row that CustomerExists found; it ends at field 5, as the account is what
          // matched.
          for (int f = 0; f < 6; ++f)
            if (trimmed(customerfield(c->d, f)) != trimmed(customerfield(a, f)))
              differ += std::string(differ.empty() ? "" : ", ") + customerfieldnames[f];
          if (!differ.empty())
            Addlog("Customer " + a.account + " kept; the scheme file differs in " + differ);
        } else {
          c->cleardata();
          for (int f = 0; f < 7; ++f) customerfield(c->d, f) = customerfield(a, f);
          // Customer failures are only logged; they change neither errmess nor the result.
          if (!c->adddata()) Addlog("Customer " + a.account + " not added: " + c->lasterrmess());
        }
      }
      if (!c->forceflush()) Addlog("Customers not stored: " + c->lasterrmess());
    }
  }

  // 13: the draft file.
  if (HorvexAddMode || MakeDraftinEDIMode) {
    // When the scheme gave no number, refordno is the job number, so job 111234 with reference
    // "AB" becomes "111234-AB".
    if (valueof(stored, "Ordno").empty())
      qzr->inp.jobreference = row.refordno + "-" + qzr->inp.jobreference;
    const std::string name = addslash(HorvexAddfolder) + jobnumbertotext(jobnum) + "_horvex.draft";
    try {
      StringList jd;
      makejobdatalist(*qzr, jd, false, 0);
      jd.SaveToFile(name);
      Addlog(name);
    } catch (const std::exception& e) {
      // The rows are already stored by now, so a draft that cannot be written is logged and does
      // not fail the call.
      Addlog("Cannot write " + name + ": " + e.what());
    }
  }
  return written;
}
