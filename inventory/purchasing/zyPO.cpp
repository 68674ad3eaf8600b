/*
 * Keeps purchase orders: draws their numbers, adds headers and lines, approves orders and answers
 * questions about suppliers and outstanding stock. The header, item and supplier tables belong to
 * the application object and are shared; OpenPO has to create them or take them over before the
 * other methods can do their work, and ClosePO drops them for everyone. Each table object has one
 * current record, d, so a lookup in one method replaces what another has read, and several methods
 * here pass the current row on that way. Numbers come from allocateponum, under a lock on the
 * settings counter.
 */
#include "inventory/purchasing/zyPO.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>

#include "base/mail/zyemaildata.h"
#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "base/zycommon.h"
#include "catalogue/dataobj.h"
#include "db/writeunit.h"
#include "order/qzrdatadefn.h"
#include "order/usersession.h"
#include "platform/datetime.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "platform/userprompt.h"
#include "tables/zydataapp.h"
#include "tables/zysqltext.h"
#include "base/caughtexception.h"

namespace sql = platform::sql;

namespace {

const char* const counterid = "NextPONum";
// Floor for the first number while the counter setting is empty; once the setting has a value this
// is no longer used.
constexpr int firstponum = 1000;

bool samenocase(const std::string& a, const std::string& b) { return uppertext(a) == uppertext(b); }

// The value of name in name=value lines, the name compared without case.
std::string valueof(const StringList& list, const std::string& name) {
  // The first line with the full name wins, so "Deliver" does not pick up "Deliverref". A missing
  // name and an empty value both come back empty. The value runs from the first '=' to the end:
  // "Comment=a=b" gives "a=b".
  const std::string wanted = uppertext(name);
  for (int i = 0; i < list.Count(); ++i)
    if (uppertext(list.Names(i)) == wanted) {
      const std::string& line = list[i];
      return line.substr(line.find('=') + 1);
    }
  return {};
}

platform::SqlConnection* connectionof(tmysqljartable* t) {
  return t && t->cds ? t->cds->Connection() : nullptr;
}

// Makes the session of the settings table's connection again; false with the reason.
bool reconnectsettings(tmysqljartable& settings, std::string& why) {
  tMysqlJardatabase* db = settings.mysqldb;
  if (!db || !globaljarsession || !globaljarsession->isregistered(db)) {
    why = "No database to reconnect";
    return false;
  }
  try {
    db->reconnect();
    return true;
  } catch (const std::exception& e) {
    why = std::string("Reconnect failed: ") + e.what();
    return false;
  }
}

std::string logfolder() {
  std::string folder;
  if (globalqzrdata && globalqzrdata->dataobj) folder = globalqzrdata->dataobj->logfolder;
  if (folder.empty()) folder = datafolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------------------------

tPOObj::tPOObj() {
  // A configured value of 0 counts as not set and gives 30 lines.
  Linesperpage = zycommondata.Wholesalelinesperpage != 0 ? zycommondata.Wholesalelinesperpage : 30;
  UsingApproval = zycommondata.POApproval;
  // Without approval everyone counts as a manager. With it, the options text must contain "PO." in
  // either case of letters.
  ManagerUser = !UsingApproval || uppertext(zycommondata.Optionsstr).find("PO.") != std::string::npos;
  try {
    fLog = std::make_unique<TQZRLog>(
        logfolder() + todaydd() + "_" + inttotext(platform::processid()) + ".POlog", 21);
    fLog->SetLogDate(true);
  } catch (const std::exception&) {
    fLog.reset();  // the object works without its log
  }
}

tPOObj::~tPOObj() {
  // An exception must not leave a destructor, which would end the program, so it is caught and
  // logged here.
  try {
    if (Uselogging && fLog) {
      Log("Closed");
      fLog->FlushLog();
    }
    fLog.reset();
  } catch (...) {
    Uselogging = false;
    logcaughtexception("Purchase order log close");
  }
}

void tPOObj::OpenPO(const std::string& userid) {
  zydataapp* app = globalzydataapp;
  if (!app || !app->dbobj) return;
  const std::string dbname = getzydatabasename();
  // Tables the application object already has are not opened again. A missing database table is
  // created first. When opening the headers throws, the half-made object is dropped, so a later
  // OpenPO starts afresh, and without headers neither items nor suppliers are opened.
  if (!app->poheaderobj) {
    app->poheaderobj = std::make_unique<tzypoheader>();
    try {
      tzypoheader& h = *app->poheaderobj;
      if (!h.TableExists(*app->dbobj, tzypoheader::zytablename)) h.createpoheadertable(*app->dbobj);
      h.openprimary(dbname);
      POHeader = h.TableOpen;
      h.refreshonfind = false;
    } catch (const std::exception& e) {
      platform::userprompt().showmessage(platform::MessageKind::Error, "", e.what());
      app->poheaderobj.reset();
      POHeader = false;
    }
  } else {
    POHeader = app->poheaderobj->TableOpen;
  }
  // Tables a former object left open are taken over as they stand.
  if (app->poitemobj) POItem = app->poitemobj->TableOpen;
  if (app->posupplierobj) POSupplier = app->posupplierobj->TableOpen;
  if (POHeader && !app->poitemobj) {
    app->poitemobj = std::make_unique<tzypoitem>();
    tzypoitem& i = *app->poitemobj;
    if (!i.TableExists(*app->dbobj, tzypoitem::zytablename)) i.createpoitemtable(*app->dbobj);
    POItem = i.openprimary(dbname);
    i.refreshonfind = false;
  }
  if (POHeader && !app->posupplierobj) {
    app->posupplierobj = std::make_unique<tzyposupplier>();
    tzyposupplier& s = *app->posupplierobj;
    if (!s.TableExists(*app->dbobj, tzyposupplier::zytablename))
      s.createposuppliertable(*app->dbobj);
    POSupplier = s.openprimary(dbname);
    s.refreshonfind = false;
  }
  POOpened = POHeader && POItem;
  OperatorID = userid;
}

void tPOObj::ClosePO() {
  zydataapp* app = globalzydataapp;
  if (app) {
    // The objects are destroyed, not just closed: pointers taken from getpoheaderobj() or its
    // sisters before this call must not be used after it.
    auto closeone = [](auto& obj) {
      if (obj) {
        obj->close();
        obj.reset();
      }
    };
    closeone(app->poheaderobj);
    closeone(app->poitemobj);
    closeone(app->posupplierobj);
  }
  POHeader = POItem = POSupplier = POOpened = false;
}

bool tPOObj::flush() {
  bool ok = true;
  // flush() stands before "&& ok" so that a failure in one table does not stop the next one from
  // being flushed.
  if (tzypoheader* h = getpoheaderobj()) ok = h->flush() && ok;
  if (tzypoitem* i = getpoitemobj()) ok = i->flush() && ok;
  if (tzyposupplier* s = getposupplierobj()) ok = s->flush() && ok;
  if (Uselogging && fLog) fLog->FlushLog();
  return ok;
}

void tPOObj::Log(const std::string& S) {
  if (fLog) fLog->LogMessage(S, 99);
}

void tPOObj::Loglist(const StringList& t) {
  for (const std::string& line : t) Log(line);
}

void tPOObj::Savelog() {
  if (!Uselogging && fLog) fLog->FlushLog();
}

// ---- Numbering ----------------------------------------------------------------------------------

int allocateponum(platform::SqlConnection& c, const std::string& settingstable,
                  int NextPONuminc, std::string& error, int* errorcode) {
  error.clear();
  if (errorcode) *errorcode = 0;
  // The counter must be locked before anything is read; otherwise two workstations could draw the
  // same number. A result of 0 stands for failure, with the reason in error.
  zysettingscounter counter(&c, settingstable, uppertext(counterid));
  if (!counter.locked()) {
    error = std::string(counterid) + " not locked " + counter.error();
    if (errorcode) *errorcode = counter.errorcode();
    return 0;
  }
  const std::string table = sql::ident(tzypoheader::zytablename);
  try {
    // The number column holds text, so it is cast: as text 999 would sort above 1000. The count is
    // asked for too because max() over no rows is NULL.
    const platform::SqlResult top =
        c.Library().Query("select count(*), max(cast(`PONum` as signed)) from " + table);
    const bool hasrows = top.RowCount() > 0 && texttoint(top.Text(0, 0)) > 0;
    const int largest = hasrows ? texttoint(top.Text(0, 1)) : 0;
    int result = 0;
    if (!platform::trimmed(counter.value()).empty()) {
      // The stored value plus the step is taken unless the headers are already that far. Stored
      // 1500 and step 1 give 1501 with 1480 as the largest header, but 1601 with 1600.
      int candidate = texttoint(counter.value()) + NextPONuminc;
      const int highest = hasrows ? largest : candidate + 1;
      if (highest >= candidate) candidate = highest + 1;
      result = candidate;
      if (!counter.store(inttotext(result))) throw std::runtime_error(counter.error());
    } else {
      // No counter yet: from 1000, or from the largest number of the headers.
      result = std::max(firstponum, largest);
      if (!counter.store(inttotext(result + 1))) throw std::runtime_error(counter.error());
    }
    // Numbers already in use are skipped.
    int n = result;
    // The search starts at result itself. Without a counter that may be the largest number in use:
    // with 1200 as largest, 1201 is stored first, 1200 is found taken, 1201 is free and is
    // returned.
    while (true) {
      const platform::SqlResult used =
          c.Library().Query("select count(*) from " + table + " where `PONum` = " +
                  sql::str(c, tzypoheader::makeponum(inttotext(n))));
      if (used.RowCount() == 0 || texttoint(used.Text(0, 0)) == 0) break;
      ++n;
    }
    if (n != result && !counter.store(inttotext(n))) throw std::runtime_error(counter.error());
    if (!counter.commit()) {
      if (errorcode) *errorcode = counter.errorcode();
      throw std::runtime_error(counter.error());
    }
    return n;
  } catch (const platform::SqlError& e) {
    error = e.what();
    if (errorcode) *errorcode = e.Code();
    return 0;
  } catch (const std::exception& e) {
    error = e.what();
    if (errorcode && *errorcode == 0) *errorcode = counter.errorcode();
    return 0;
  }
}

int tPOObj::FindNextPONum(int NextPONuminc) {
  tzysettings* settings = getsettingsobj();
  tzypoheader* header = getpoheaderobj();
  platform::SqlConnection* c = connectionof(settings);
  if (!settings || !header || !c) {
    Log("No number: settings or header table not open");
    return 0;
  }
  // This workstation's new headers count: they reach the server first.
  if (!header->forceflush()) {
    Log("No number: headers not stored " + header->lasterrmess());
    return 0;
  }
  // One write unit (db/writeunit.h): a session lost while the server was away, or killed while
  // idle, is made again before the number is drawn, so the first number after the server is
  // back is a good one. Inside the caller's transaction a lost session draws no number.
  std::string error;
  int result = 0;
  db::writeunit unit;
  unit.name = "PO number";
  unit.reconnect = [&](std::string& why) {
    if (!reconnectsettings(*settings, why)) return false;
    Log("Reconnected to draw a PO number");
    return true;
  };
  // A number whose COMMIT answer was lost is drawn anew under the lock: at worst one number
  // is skipped, none is handed out twice.
  unit.stored = [](platform::SqlConnection&) -> std::optional<bool> { return false; };
  // The number of an attempt that did not hold must not reach the caller.
  unit.undo = [&] { result = 0; };
  unit.body = [&](db::writeattempt& a) {
    a.begin();
    int code = 0;
    std::string why;
    result = allocateponum(a.conn, settings->tablename, NextPONuminc, why, &code);
    // allocateponum reports failure by its result; throwing it with its code hands it to the write
    // unit, which decides what follows.
    if (result == 0) throw platform::SqlError(why, code);
    a.commit();
  };
  const db::writeresult r = db::runwriteunit(*c, unit);
  if (r.state != db::writestate::stored) {
    result = 0;
    error = r.message;
  }
  if (result == 0) {
    Log(error + " setting next num");
    if (globaljarerror) globaljarerror->seterror(jarerrSql, error + " setting next num");
    return 0;
  }
  // The counter was changed through the connection, past the settings table object, whose rows are
  // therefore read again. A failure here does not spoil the number.
  if (!settings->refresh()) Log("Settings not read again " + settings->lasterrmess());
  Log("Next PO number " + inttotext(result));
  return result;
}

// Loads one header from the server and makes it the current record, which findcurrentponum and
// ApprovePO then read through getpoheaderobj(). The former record is gone even when no such order
// exists.
bool tPOObj::readheaderfromserver(int ponum) {
  tzypoheader* h = getpoheaderobj();
  if (!h) return false;
  h->cleardata();
  const std::string padded = tzypoheader::makeponum(inttotext(ponum));
  const bool ran = zyrunsql(*h, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(h->tablename) + " where `PONum` = " + sql::str(c, padded);
  });
  if (!ran || h->numberofrecords() == 0) return false;
  h->gotofirst();
  h->readdata();
  return true;
}

// Draws a number and notes it as the supplier's current order; suppliers.d must already be the
// right row. When the note cannot be stored the answer is -1 and the drawn number goes unused.
int tPOObj::allocatefor(tzyposupplier& suppliers) {
  const int ponum = FindNextPONum(1);
  if (ponum <= 0) return -1;
  suppliers.d.poSupp_CurrentPONum = ponum;
  if (!suppliers.updatedata() || !suppliers.forceflush()) {
    Log("Current PO " + inttotext(ponum) + " not stored for " + suppliers.d.posupp_code + " " +
        suppliers.lasterrmess());
    return -1;
  }
  return ponum;
}

int tPOObj::findcurrentponum(const std::string& suppliercode, std::string& suppliername) {
  suppliername = suppliercode;
  tzyposupplier* s = getposupplierobj();
  if (!s || !getpoheaderobj()) return -1;
  // Own changes go out first, then the rows are read again, so that a current number noted by
  // another workstation is seen.
  if (!s->forceflush() || !s->refresh()) Log("Suppliers not read again " + s->lasterrmess());
  if (!s->supplierexists(suppliercode)) return -1;
  const posupplierdefn supplier = s->d;
  int ponum = supplier.poSupp_CurrentPONum;
  if (ponum <= 0) {
    ponum = allocatefor(*s);
  } else if (readheaderfromserver(ponum) &&
             samenocase(getpoheaderobj()->d.posupplier, suppliercode)) {
    // Status A is the one still open for lines. B, C and later letters lead to a new number: an
    // order that waits for approval is not added to.
    if (getpoheaderobj()->d.postatus > u'A') {
      // The supplier's row again: reading the header did not move it, but be sure.
      if (!s->supplierexists(suppliercode)) return -1;
      ponum = allocatefor(*s);
    }
  } else {
    // The noted number has no header, or the header is another supplier's. A freshly drawn number
    // is in this state until its header has been stored, so AddPOHeader has to follow before the
    // next call.
    ponum = -1;
  }
  suppliername = supplier.posupp_name;
  return ponum;
}

int tPOObj::FindCurrentPONumforSupplier(const std::string& asupplier, int& aPOnum,
                                        int& nextPOline, int& rmatched, int& lmatched,
                                        std::string& Suppliername, const std::string& trayid,
                                        const std::string&) {
  aPOnum = findcurrentponum(asupplier, Suppliername);
  // Ends as the highest line number in use, not the next free one; 0 when no lines are found.
  nextPOline = 0;
  rmatched = -1;
  lmatched = -1;
  tzypoitem* items = getpoitemobj();
  if (aPOnum > 1 && items && FindItemPONum(aPOnum)) {
    items->gotofirst();
    for (int row = 0; row < items->numberofrecords(); ++row) {
      items->readdata();
      if (items->d.ponum != aPOnum) break;
      nextPOline = std::max(nextPOline, items->d.lineno);
      // Lines of the same tray are told apart by sub_linerefer: "L" sets lmatched, anything else
      // rmatched. When several lines fit, the last one read counts.
      if (!trayid.empty() && trayid == items->d.item_linereference) {
        if (items->d.sub_linerefer == "L")
          lmatched = items->d.lineno;
        else
          rmatched = items->d.lineno;
      }
      if (!items->gotonext()) break;
    }
  }
  return aPOnum;
}

int tPOObj::findLastPOforSupplier(const std::string& Supplier) {
  tzypoheader* h = getpoheaderobj();
  tzyposupplier* s = getposupplierobj();
  if (!h || !s) return -1;
  int result = -1;
  const bool ran = zyrunsql(*h, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(h->tablename) + " where `POSupplier` = " +
           sql::str(c, Supplier) + " order by `PONum`";
  });
  if (ran && h->numberofrecords() > 0) {
    h->gotolast();
    h->readdata();
    result = texttoint(h->d.ponum);
  }
  // The supplier's noted number is only ever raised here: 1480 becomes 1502 when that order is
  // found, and 1510 stays.
  if (s->supplierexists(Supplier) && s->d.poSupp_CurrentPONum < result) {
    s->d.poSupp_CurrentPONum = result;
    if (!s->updatedata() || !s->forceflush())
      Log("Current PO " + inttotext(result) + " not stored for " + Supplier);
  }
  return result;
}

// ---- Headers and lines ----------------------------------------------------------------------

bool tPOObj::AddPOHeader(int aPONum, const std::string& aPOSupplier, const StringList* alist,
                         const std::string& sender, char sourcecode) {
  std::string approvaladdress;
  ApprovedEmailSendError = false;
  tzypoheader* h = getpoheaderobj();
  if (!h) return false;
  h->cleardata();
  h->d.ponum = inttotext(aPONum);
  h->d.podate = todayyymmdd() + timehhnnss();
  h->d.posupplier = aPOSupplier;
  // Approval applies only to source F, and only while it is switched on; other orders start open.
  if (UsingApproval && sourcecode == 'F') {
    if (tzysettings* settings = getsettingsobj())
      approvaladdress = settings->findid("POApprovalEmail", "");
    h->d.postatus = u'B';
  } else {
    h->d.postatus = u'A';
  }
  if (alist) {
    h->d.podelivery = valueof(*alist, "Deliver");
    h->d.powanted = valueof(*alist, "Want") == "TRUE" ? valueof(*alist, "Date") : std::string();
    h->d.pocomment = valueof(*alist, "Comment");
    h->d.poref = valueof(*alist, "Refer");
    h->d.posales = valueof(*alist, "Sales");
    h->d.podeliverref = valueof(*alist, "Deliverref");
  }
  const bool result = h->adddata();
  Log("Add PO " + h->d.ponum + " " + aPOSupplier + " " + chartext(h->d.postatus) +
      (result ? "" : " failed " + h->lasterrmess()));
  tzyposupplier* s = getposupplierobj();
  // No lookup is made: the supplier is updated only if its row is already the current one, as
  // findcurrentponum leaves it.
  if (s && s->d.posupp_code == aPOSupplier && s->d.poSupp_CurrentPONum != aPONum) {
    s->d.poSupp_CurrentPONum = aPONum;
    if (!s->updatedata()) Log("Current PO not stored for " + aPOSupplier);
  }
  // The mail is tried after the header was added, and its outcome does not change the result; a
  // failed send shows in ApprovedEmailSendError.
  if (result && !approvaladdress.empty()) sendapprovalmail(approvaladdress, sender);
  return result;
}

void tPOObj::sendapprovalmail(const std::string& address, const std::string& sender) {
  tzyEmailData* mail = zycommondata.EmailObj.get();
  if (!mail || !mail->Emailconfigured()) {
    Log("No approval mail for PO " + getpoheaderobj()->d.ponum + ": mail not configured");
    return;
  }
  std::string labemail;
  usersessiondefn* session = globalqzrdata ? globalqzrdata->Usersessiondata.get() : nullptr;
  if (session) labemail = session->Labemail;
  if (labemail.empty()) {
    if (tzysettings* settings = getsettingsobj()) labemail = settings->findid("LabEmail", "");
    if (session) session->Labemail = labemail;
  }
  mail->Labemail = labemail;
  const poheaderdefn& header = getpoheaderobj()->d;
  std::string subject = "For Approval " + header.ponum;
  mail->SubjectReference = header.ponum;
  mail->applytranslation(subject);
  mail->setemail(subject, address);
  StringList body;
  body.Add(FindSuppliername(header.posupplier));
  mail->addplainbody(body);
  mail->Sendemail(sender, "", nullptr);
  // A mail the object did not even try (no sender address) is not sent either.
  if (!mail->EmailSent || !mail->LastEmailSentOK()) {
    ApprovedEmailSendError = true;
    Log("Approval mail for PO " + header.ponum + " not sent: " + mail->laststatus);
  } else {
    Log("Approval mail for PO " + header.ponum + " sent to " + address);
  }
}

// Moves an order from For Approval to Open. The header is read from the server first, so an order
// approved elsewhere in the meantime is refused for its status, and true means the change has been
// flushed.
bool tPOObj::ApprovePO(int ponum) {
  if (!ManagerUser) {
    Log("PO " + inttotext(ponum) + " not approved: " + OperatorID + " may not manage orders");
    return false;
  }
  tzypoheader* h = getpoheaderobj();
  if (!h || !readheaderfromserver(ponum)) {
    Log("PO " + inttotext(ponum) + " not approved: no such order");
    return false;
  }
  if (h->d.postatus != u'B') {
    Log("PO " + inttotext(ponum) + " not approved: status " + chartext(h->d.postatus));
    return false;
  }
  h->d.postatus = u'A';
  h->d.poApprovedby = OperatorID;
  h->d.poApprovedDate = todayyymmdd();
  const bool result = h->updatedata() && h->forceflush();
  Log("PO " + inttotext(ponum) + (result ? " approved by " + OperatorID
                                         : " not approved: " + h->lasterrmess()));
  return result;
}

bool tPOObj::Additem(int aPONum, int alineno, const std::string& opc, const std::string& code,
                     int aqty, const std::string& adescrip, const std::string& aref,
                     const std::string& eyeid, bool aInventory, double acost,
                     const std::string& abin, const std::string& trayref) {
  tzypoitem* i = getpoitemobj();
  if (!i) return false;
  i->cleardata();
  i->d.ponum = aPONum;
  i->d.lineno = alineno;
  i->d.item_opc = opc;
  i->d.item_prodcode = code;
  i->d.item_qtyordered = aqty;
  i->d.item_status = u'A';
  i->d.item_linereference = trayref.empty() ? aref : trayref;
  i->d.item_descrip = adescrip;
  i->d.item_updateinventory = aInventory;
  i->d.sub_linerefer = eyeid;
  i->d.item_cost = acost;
  i->d.item_Bin = abin;
  return i->adddata();
}

bool tPOObj::Updateitem(int aPONum, int alineno, const std::string& opc, const std::string& code,
                        int aqty, const std::string& adescrip, const std::string& aref,
                        const std::string& eyeid, bool aInventory, double acost,
                        const std::string& abin) {
  tzypoitem* i = getpoitemobj();
  if (!i || !findline(*i, aPONum, alineno)) return false;
  // Needed before the assignments: it fills the record with the stored row, so fields not set
  // below, such as the delivered quantity, survive the update.
  i->readdata();
  i->d.item_opc = opc;
  i->d.item_prodcode = code;
  i->d.item_qtyordered = aqty;
  i->d.item_status = u'A';
  i->d.item_linereference = aref;
  i->d.item_descrip = adescrip;
  i->d.item_updateinventory = aInventory;
  i->d.sub_linerefer = eyeid;
  // A cost of 0 or an empty bin means keep what is stored, so neither can be cleared through this
  // method.
  if (acost != 0) i->d.item_cost = acost;
  if (!abin.empty()) i->d.item_Bin = abin;
  return i->updatedata();
}

bool tPOObj::Deleteitem(int aPONum, int alineno) {
  tzypoitem* i = getpoitemobj();
  if (!i || !findline(*i, aPONum, alineno)) return false;
  return i->deleterecord();
}

bool tPOObj::findline(tzypoitem& i, int aPONum, int alineno) {
  // The order's lines as the server holds them (deliveries are booked elsewhere), so the
  // columns this object does not set keep their stored values.
  if (!i.getpoitems(aPONum)) return false;
  // getself() searches by the record's own key fields, so the record is emptied and given just
  // order and line number. The row's other fields arrive with a later readdata().
  i.cleardata();
  i.d.ponum = aPONum;
  i.d.lineno = alineno;
  return i.getself();
}

bool tPOObj::FindHeaderPONum(int aPONum) {
  tzypoheader* h = getpoheaderobj();
  if (!h) return false;
  h->d.ponum = inttotext(aPONum);
  return h->getself();
}

bool tPOObj::ReadHeaderPONum(int aPONum) {
  tzypoheader* h = getpoheaderobj();
  if (!h) return false;
  const std::string padded = tzypoheader::makeponum(inttotext(aPONum));
  // Runs the query without reading a row: the result says whether the order exists, but d is not
  // filled, unlike in readheaderfromserver.
  return zyrunsql(*h, [&](const platform::SqlConnection& c) {
           return "select * from " + sql::ident(h->tablename) + " where `PONum` = " +
                  sql::str(c, padded);
         }) &&
         h->numberofrecords() > 0;
}

bool tPOObj::FindItemPONum(int ponum) {
  tzypoitem* i = getpoitemobj();
  if (!i) return false;
  try {
    if (!i->getpoitems(ponum)) return false;
    i->gotofirst();
    i->readdata();
    return i->d.ponum == ponum;
  } catch (const std::exception& e) {
    i->cancelupdates();
    Log(std::string("Lines of PO not read: ") + e.what());
    return false;
  }
}

void tPOObj::LoadItems(const StringList& anumlist) {
  if (tzypoitem* i = getpoitemobj()) (void)i->loadfromlist("PONum", anumlist, zyusercode);
}

// ---- Suppliers and status -------------------------------------------------------------------

std::string tPOObj::FindSuppliername(const std::string& acode) {
  // Makes that supplier the current row as a side effect; an unknown code is returned unchanged in
  // place of a name.
  tzyposupplier* s = getposupplierobj();
  if (s && s->supplierexists(acode)) return s->d.posupp_name;
  return acode;
}

std::string tPOObj::FindSuppliercode(const std::string& asupplierstr) {
  std::string result;
  tzyposupplier* s = getposupplierobj();
  if (!s) return result;
  // Goes through the whole table without stopping at a match, so with two suppliers of one name
  // the later row's code is returned, and the table's position has moved.
  s->WhileNotEOF([&] {
    s->readdata();
    if (samenocase(s->d.posupp_name, asupplierstr)) result = s->d.posupp_code;
  });
  return result;
}

void tPOObj::MakePOSupplierentry(const std::string& acode, const std::string& aname,
                                 const std::string& apellavor) {
  tzyposupplier* s = getposupplierobj();
  if (!s || s->supplierexists(acode)) return;
  s->cleardata();
  s->d.posupp_code = acode;
  s->d.posupp_name = aname;
  s->d.posupp_Pellavor = apellavor;
  if (!s->adddata()) Log("Supplier " + acode + " not added " + s->lasterrmess());
}

// The letters' order carries meaning elsewhere: above A is no longer open for lines, and X or
// above counts as closed in readpoforitem. A new letter has to fit that order, and needs a row in
// FindPOStatuscode as well.
std::string tPOObj::FindPOStatus(char16_t astatus) {
  switch (astatus) {
    case u'A': return "Open";
    case u'B': return "For Approval";
    case u'C': return "Printed";
    case u'E': return "Ordered";
    case u'T': return "Part.";
    case u'X': return "Closed";
    default: return chartext(astatus);
  }
}

char16_t tPOObj::FindPOStatuscode(const std::string& astatusmess) {
  static const std::pair<const char*, char16_t> texts[] = {
      {"Open", u'A'}, {"Printed", u'C'}, {"Ordered", u'E'},
      {"Part.", u'T'}, {"Closed", u'X'}, {"For Approval", u'B'}};
  for (const auto& [text, code] : texts)
    if (samenocase(astatusmess, text)) return code;
  // An unknown text gives its first byte, which undoes the default case of FindPOStatus; the cast
  // through unsigned char keeps a byte above 127 from turning into a large code.
  return astatusmess.empty() ? 0 : static_cast<char16_t>(static_cast<unsigned char>(astatusmess[0]));
}

// ---- Stock questions ------------------------------------------------------------------------

void tPOObj::readpoforitem(const std::string& acode, const std::string& firstpo,
                           StringList& alist, StringList& alinelist) {
  alist.Clear();
  tzypoitem* i = getpoitemobj();
  if (!i) return;
  const bool ran = zyrunsql(*i, [&](const platform::SqlConnection& c) {
    const std::string item = sql::ident(tzypoitem::zytablename);
    const std::string header = sql::ident(tzypoheader::zytablename);
    // Lines count when the code starts with acode, the order number is not below firstpo, and
    // neither header nor line has reached X.
    return "select " + item + ".* from " + item + ", " + header + " where " + item +
           ".`PONum` = " + header + ".`PONum` and " + item + ".`ItemProdcode` like " +
           sql::likeprefix(c, acode) + " and " + item + ".`PONum` >= " + sql::str(c, firstpo) +
           " and " + header + ".`POStatus` < 'X' and " + item + ".`ItemStatus` < 'X'";
  });
  if (ran && i->numberofrecords() > 0) {
    i->WhileNotEOF([&] {
      i->readdata();
      if (i->d.item_status >= u'X' || !i->d.item_updateinventory) return;
      // A line delivered in excess counts as 0: 12 delivered of 10 must not take 2 off the other
      // lines' total.
      const int outstanding = std::max(0, i->d.item_qtyordered - i->d.item_qtydelivered);
      const std::string total =
          inttotext(texttoint(alist.Values(i->d.item_prodcode)) + outstanding);
      alist.SetValue(i->d.item_prodcode, total);
      // Lines of 6 and 4 for one code give 10 in alist; the entries by reference hold the running
      // total at their line, here 6 and then 10.
      if (!i->d.item_linereference.empty())
        alinelist.SetValue(i->d.item_prodcode + "!" + i->d.item_linereference, total);
    });
  }
  alist.Sort();
}

std::string tPOObj::findfirstpo(int xdays) {
  tzypoheader* h = getpoheaderobj();
  if (!h) return {};
  // The bound is midnight at the start of the day xdays back, in the same date-then-time text as
  // AddPOHeader writes, so text comparison follows time. With 7 days on 15 March that is the first
  // moment of 8 March.
  const std::string since = datetoyymmdd(platform::now() - xdays) + "000000";
  const bool ran = zyrunsql(*h, [&](const platform::SqlConnection& c) {
    return "select * from " + sql::ident(h->tablename) + " where `PODate` > " +
           sql::str(c, since) + " order by `PONum`";
  });
  if (!ran || h->numberofrecords() == 0) return {};
  h->gotofirst();
  h->readdata();
  return h->d.ponum;
}

void installpurchaseorders() {
  // Just registers the maker; the object itself is built when the maker is called.
  setpoobjectmaker([]() -> std::unique_ptr<zypoobject> { return std::make_unique<tPOObj>(); });
}
