// The stock engine: opening and closing, header rows, movement numbers, the failed-movement
// log and the numbered actions. Movements are in zyinventory_movements.cpp, codes in
// zyinventory_codes.cpp, levels and bins in zyinventory_levels.cpp.
#include "inventory/zyinventory.h"
#include "inventory/zyinventory_tx.h"

#include "platform/sqloutcome.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrlines.h"
#include "base/qzrstrings.h"
#include "base/qzrsystem.h"
#include "base/zycommon.h"
#include "db/jartables.h"
#include "db/writeunit.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqloutcome.h"
#include "tables/zysqltext.h"
#include "base/caughtexception.h"
#include "base/sessionhook.h"

tInvenObj::tInvenObj(zydataapp* sender)
    : SFCodelist(std::make_unique<StringList>()),
      callingobj(sender),
      outofstocklist(std::make_unique<tnamevaluelist>()),
      SQLlist(std::make_unique<StringList>()),
      OPCPrintlist(std::make_unique<StringList>()),
      Txerrlog(std::make_unique<StringList>()),
      Addopcfaillist(std::make_unique<StringList>()) {
  // A year in the past makes recentlyread() answer no, so the first header lookup goes to the
  // server instead of relying on rows that were never loaded.
  lastreadtime = platform::now() - 365;
  const std::string& sep = qzrformatsettings.decimalseparator;
  localdecimalpoint = sep.empty() ? '.' : sep[0];
  diffdecimalpoint = localdecimalpoint != '.';
  switchlookup = [](const std::string& name) { return switchpresent(name); };
  // AddTxcode reaches AddOPCRecord through this hook for action 10. An empty form becomes a blank,
  // because taking form[0] as a real character needs at least one.
  AddOPCRecordhook = [this](const std::string& invencode, const std::string& opc,
                            const std::string& form) {
    AddOPCRecord(invencode, opc, form.empty() ? ' ' : form[0], {}, {}, {});
  };
}

tInvenObj::~tInvenObj() {
  try {
    CloseInventory();
  } catch (...) {
    // The tables go with their owner; nothing is left to undo here.
    logcaughtexception("Closing stock");
  }
  // CloseInventory may have thrown, or returned early for want of an application object, before it
  // reached this second code table. This object owns it, so it is closed here as well.
  if (InvOPC2obj) InvOPC2obj->close();
}

// The header, movement and code tables belong to the application object and are reset by
// CloseInventory. They are therefore looked up afresh on each use rather than kept as pointers,
// and the result is null while they are not open.
tzyinvheader* tInvenObj::headerobj() const {
  return callingobj ? callingobj->invheaderobj.get() : nullptr;
}
tzyinvtx* tInvenObj::txobj() const { return callingobj ? callingobj->invtxobj.get() : nullptr; }
tzyinvOPC* tInvenObj::opcobj() const {
  return callingobj ? callingobj->invopcobj.get() : nullptr;
}

namespace {

std::string invtxfolder() { return datafolder() + "Inv_tx/"; }

// The error-code form keeps a folder that cannot be made from throwing. The code is not looked at,
// so a caller notices only when writing into the folder.
void makefolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
}

bool settingbool(zydataapp* app, const std::string& id, bool dflt) {
  return app && app->settingsobj ? app->settingsobj->findbool(id, dflt) : dflt;
}
std::string settingtext(zydataapp* app, const std::string& id, const std::string& dflt) {
  return app && app->settingsobj ? app->settingsobj->findid(id, dflt) : dflt;
}

}  // namespace

// ---- Opening and closing ------------------------------------------------------------------

void tInvenObj::OpenInventory(const std::string& userid) {
  zydataapp* app = callingobj;
  if (!app || !app->dbobj) return;
  tMysqlJardatabase& db = *app->dbobj;
  const std::string dbname = db.databasename;

  // A header table that is already there is kept and only asked whether it can be used; making,
  // creating and opening happen only for a missing one.
  if (app->invheaderobj) {
    InvHeader = app->invheaderobj->usable();
  } else {
    // The letter is added to the error message to show how far opening got: an exception while the
    // table is being created, for instance, is shown with "B".
    std::string stage;
    try {
      app->invheaderobj = std::make_unique<tzyinvheader>();
      tzyinvheader& h = *app->invheaderobj;
      stage = "A";
      const bool exists = h.TableExists(db, tzyinvheader::zytablename);
      if (!exists) {
        stage = "B";
        h.createinvheadertable(db);
        stage = "C";
      }
      stage = "D";
      InvHeader = h.openprimary(dbname);
      stage = "E";
      h.refreshonfind = false;
      h.lognewrecords = settingbool(app, "Invheaderlognew", false);
      if (h.lognewrecords) {
        makefolder(invtxfolder());
        // The clean-up runs only on an opening where the draw gives 8, so the folder is not
        // searched for old logs each time.
        if (jarrandom(25) == 8) (void)deleteoldfiles(invtxfolder(), "*Invhead.txt", 30);
        h.setlognewrecords(invtxfolder() + todayyymmdd() + "Invhead.txt", 10);
      }
    } catch (const std::exception& e) {
      showmessagedlg(std::string(e.what()) + " " + stage, true, "");
    }
  }

  // Tables left from an earlier opening refresh their flags first. The blocks below then make the
  // missing ones, and only once the header table is usable.
  if (app->invtxobj) InvTx = app->invtxobj->usable();
  if (app->invopcobj) InvOPC = app->invopcobj->usable();
  if (InvOPC2obj) InvOPC2 = InvOPC2obj->usable();
  if (InvHeader && !app->invtxobj) {
    app->invtxobj = std::make_unique<tzyinvtx>();
    tzyinvtx& t = *app->invtxobj;
    if (!t.TableExists(db, tzyinvtx::zytablename)) t.createinvtxtable(db);
    InvTx = t.openprimary(dbname);
    if (settingbool(app, "Invtxlog", false)) {
      const int count = texttoint(settingtext(app, "Invtxlogflushcount", "10"));
      makefolder(invtxfolder());
      if (jarrandom(25) == 8) (void)deleteoldfiles(invtxfolder(), "*.csv", 30);
      t.set_logging(invtxfolder() + todayyymmdd() + ".csv", count);
    }
    t.refreshonfind = false;
  }

  if (InvHeader && !app->invopcobj) {
    app->invopcobj = std::make_unique<tzyinvOPC>();
    tzyinvOPC& o = *app->invopcobj;
    if (!o.TableExists(db, tzyinvOPC::zytablename)) o.createinvopctable(db);
    InvOPC = o.openprimary(dbname);
    o.refreshonfind = false;
    if (InvOPC) {
      InvOPC2obj = std::make_unique<tzyinvOPC>();
      InvOPC2 = InvOPC2obj->opensecondary(dbname);
      InvOPC2obj->refreshonfind = false;
    }
  }

  // The code tables do not count here: stock is open with headers and movements alone, so code
  // that needs the code table must look at InvOPC itself.
  InventoryOpened = InvHeader && InvTx;
  Operatorid = userid;
  loadsubstcodes();
}

// Asks the tables again instead of trusting the flags set at opening. The movement table is asked
// only when the headers are usable, and the flags of the code tables are left as they were.
bool tInvenObj::inventoryusable() {
  tzyinvheader* h = headerobj();
  tzyinvtx* t = txobj();
  InvHeader = h && h->usable();
  InvTx = InvHeader && t && t->usable();
  InventoryOpened = InvHeader && InvTx;
  return InventoryOpened;
}

// Loads the optional table of substitute codes. Without the folder or the file it returns with
// Substcodesused unchanged, and a file that cannot be read is logged without stopping the opening
// of stock.
void tInvenObj::loadsubstcodes() {
  const std::string name = zyfilesfolder + "AltInven.csv";
  if (zyfilesfolder.empty() || !std::filesystem::exists(name)) return;
  StringList lines;
  try {
    lines.LoadFromFile(name);
  } catch (...) {
    logcaughtexception("Substitute codes " + name);
    return;
  }
  Substcodesused = true;
  Substcodes = std::make_unique<tnamevaluelist>();
  Substcodes->upcasename = true;
  char delim = ',';
  detectdelimiter(lines, delim);
  // Starts at 1, so the first line never becomes an entry. The first two fields joined form the
  // name and the third is the value: the fields AB, 12 and CD give AB12 the value CD. Lines with
  // fewer than three fields are passed over.
  for (int i = 1; i < lines.Count(); ++i) {
    StringList fields;
    splitstrict(delim, lines[i], fields);
    if (fields.Count() < 3) continue;
    // The first occurrence of a name wins.
    (void)Substcodes->setnamevalue(fields[0] + fields[1], fields[2]);
  }
}

// For each table the flag is cleared before the table is closed, so the flag does not claim an
// open table if the close throws. The logs are dealt with before the table object is freed, since
// they are reached through it.
void tInvenObj::CloseInventory() {
  zydataapp* app = callingobj ? callingobj : globalzydataapp;
  if (!app) return;
  if (app->invheaderobj) {
    tzyinvheader& h = *app->invheaderobj;
    h.closenewlog();
    InvHeader = false;
    h.close();
    app->invheaderobj.reset();
  }
  if (app->invtxobj) {
    tzyinvtx& t = *app->invtxobj;
    InvTx = false;
    t.logflushcount = 0;
    (void)t.forceflushlog();
    t.close();
    (void)t.closelog();
    app->invtxobj.reset();
  }
  if (app->invopcobj) {
    InvOPC = false;
    app->invopcobj->close();
    app->invopcobj.reset();
  }
  // This object is closed but not freed. A later OpenInventory asks it whether it is usable, and
  // replaces it when the main code table is made and opened again.
  if (InvOPC2obj) {
    InvOPC2 = false;
    InvOPC2obj->close();
  }
  InventoryOpened = false;
}

// forceflush() stands before "&& ok" so that it runs even after an earlier table failed. One
// failing table makes the result false but does not keep the others from being written. Tables
// that are not open are passed over.
bool tInvenObj::flush() {
  bool ok = true;
  if (tzyinvheader* h = headerobj(); h && h->TableOpen) ok = h->forceflush() && ok;
  if (tzyinvtx* t = txobj(); t && t->TableOpen) ok = t->forceflush() && ok;
  if (tzyinvOPC* o = opcobj(); o && o->TableOpen) ok = o->forceflush() && ok;
  return ok;
}

// ---- Header rows ----------------------------------------------------------------------------

bool tInvenObj::recentlyread() const { return platform::now() - lastreadtime < 5.0 / 1440.0; }

// Ties the loaded header rows to the transaction they were read or written in, and has to run
// before those rows are used. If that unit has undone something since headerstep_, the rows are
// thrown away. If it is unchanged and still the connection's current one, only the step moves on.
// Otherwise it is let go, and a transaction now open on the connection is followed in its place.
void tInvenObj::followunit() {
  tzyinvheader* h = headerobj();
  platform::SqlConnection* c = h && h->cds ? h->cds->Connection() : nullptr;
  if (!c) return;
  if (headerunit_) {
    // The rows may show what the unit has undone since, or what it held when it did not commit.
    const bool changed = headerunit_->ChangedSince(headerstep_);
    if (changed) {
      forceinvheaderreload();
      lastreadinvenheadercode.clear();
      // Without this the current row would still carry its code, and readinvenheader would compare
      // it with the wanted code as if it were valid.
      h->d.code.clear();
    }
    if (!changed && !headerunit_->End() && headerunit_->Serial() == c->TransactionSerial()) {
      headerstep_ = c->Step() + 1;  // it stands, and nothing in it has undone anything since
      return;
    }
    headerunit_.reset();
  }
  if (c->InTransaction()) {
    headerunit_ = c->Transaction();
    headerstep_ = c->Step() + 1;  // the rows are read or written from the next statement on
  }
}

// Time 0 makes recentlyread() fail, so the next lookup loads from the server. The stale marks can
// go too, because they only warn about loaded rows and none are left.
void tInvenObj::forceinvheaderreload() {
  lastreadtime = 0;
  if (tzyinvheader* h = headerobj()) h->clearcds();
  stalecodes_.clear();
  stalekeys_.clear();
  stalekeysdue_ = false;
}

// Marks one code whose loaded row must no longer answer. Its comparison key is added at once only
// if the existing keys were made with the same collation; otherwise stalekeysdue_ leaves the
// rebuilding to isstale. A code already marked changes nothing.
void tInvenObj::markstale(const std::string& code) {
  if (!stalecodes_.insert(code).second || stalekeysdue_) return;
  const tzyinvheader* h = headerobj();
  const std::shared_ptr<const platform::SqlCollation> fold = h ? stockcodefold(*h) : nullptr;
  if (fold && fold->Name() == stalefold_)
    stalekeys_.insert(fold->TextKey(code));
  else
    stalekeysdue_ = true;
}

// Compares by collation key rather than by spelling, so two spellings that the database takes for
// the same code share one mark. The keys are rebuilt from stalecodes_ when they are due or when
// the collation has changed.
bool tInvenObj::isstale(const platform::SqlCollation& fold, const std::string& code) {
  if (stalecodes_.empty()) return false;
  if (stalekeysdue_ || fold.Name() != stalefold_) {
    stalekeys_.clear();
    for (const std::string& c : stalecodes_) stalekeys_.insert(fold.TextKey(c));
    stalefold_ = fold.Name();
    stalekeysdue_ = false;
  }
  return stalekeys_.count(fold.TextKey(code)) > 0;
}

// Joins the first and the last recorded error, for example "lost; no table" from "lost" and "no
// table". Equal texts are given once, and the result is empty when nothing was recorded.
std::string stocktablefailure() {
  if (!globaljarerror) return {};
  const std::string& first = globaljarerror->errormess;
  const std::string& last = globaljarerror->lasterrormess;
  if (last.empty() || last == first) return first;
  return first.empty() ? last : first + "; " + last;
}

// Takes the comparison rule of the Code column while rows are loaded, so that codes match here as
// they do for that column. Without an active set or that column it falls back on the laboratory's
// key rule.
std::shared_ptr<const platform::SqlCollation> stockcodefold(const tzyinvheader& h) {
  const int codefield = h.cds && h.cds->Active() ? h.cds->FieldIndex("Code") : -1;
  return codefield >= 0 ? h.cds->KeyFold(codefield) : platform::LabKeyFold();
}

// Brings the header row of invencode into h.d, trying the current row, then the loaded rows, then
// the server, and at last making the row from its product's template. True means the row is there.
// False with headerfailure_ set means a read failed; false with it empty means there was no row
// and none could be made.
bool tInvenObj::readinvenheader(const std::string& prodcode, const std::string& subdescrip,
                                const std::string& invencode, const std::string& proddescrip,
                                int tomatchlength) {
  headerfailure_.clear();
  tzyinvheader* hp = headerobj();
  if (!hp) return false;
  tzyinvheader& h = *hp;
  followunit();
  // The reasons read below are this read's own, never an older failure's.
  if (globaljarerror) globaljarerror->clearerror();
  // A read that fails is said as that failure: no row is made for a code that may exist.
  auto readfailed = [&] {
    headerfailure_ = stocktablefailure();
    if (headerfailure_.empty()) headerfailure_ = "The stock rows could not be read";
    return false;
  };
  // The table as it can be used now: opened again after a lost session when it can be.
  if (!h.usable()) return readfailed();
  const std::string key = uppertext(invencode);
  const std::shared_ptr<const platform::SqlCollation> fold = stockcodefold(h);
  auto iscode = [&] { return fold->SameText(h.d.code, invencode); };
  auto stale = [&] { return isstale(*fold, invencode); };
  auto searchread = [&] {
    if (h.findkey(key)) {
      h.readdata();
      return iscode();
    }
    return false;
  };

  bool found = iscode() && recentlyread();
  // The loaded rows answer for five minutes after the last read; then the group is loaded
  // again.
  if (!found && tomatchlength <= 12 && !stale() && recentlyread()) {
    // With several rows loaded the key search is used; otherwise the table fetches the row by the
    // code placed in h.d. Either way the row is accepted only if its code matches, with one more
    // search before the server is asked.
    if (h.numberofrecords() > 1) {
      found = h.findkey(key);
    } else {
      h.d.code = invencode;
      found = h.getself();
    }
    if (found) {
      h.readdata();
      if (!iscode()) found = searchread();
    }
  }
  if (!found) {
    // Loading replaces the rows, so pending changes are written first. If that fails, the failure
    // is logged and the read goes on.
    if (h.UpdatesPending() && !IgnorePendingUpdates && !h.forceflush())
      logfailedtx(" FLUSH ", invencode, ' ', 0, 0, 0, "", h.lasterrmess());
    lastreadinvenheadercode.clear();  // the rows of the last header query are gone
    if (!h.loadit(invencode)) return readfailed();
    const std::string group = utf8mid(invencode, 0, 5);
    // The load has brought fresh rows for codes sharing the first five characters, so their marks
    // are dropped: after loading L-ABC12, a mark on L-ABC99 goes too. The keys must then be
    // rebuilt to match.
    const auto dropped = std::erase_if(
        stalecodes_, [&](const std::string& c) { return fold->StartsWithText(c, group); });
    if (dropped > 0) stalekeysdue_ = true;
    // Counts the loads made at this point; when the count reaches 11 there is a short pause and
    // counting starts again from 0.
    if (++loadcount > 10) {
      jarsleep(100);
      loadcount = 0;
    }
    // What the search says is its own: not found, or a failure of the search itself.
    if (globaljarerror) globaljarerror->clearerror();
    found = searchread();
    if (!found && !jarok()) return readfailed();
  }

  if (!found) {
    std::string product = prodcode;
    // Drops the two-character prefix and the last 14 characters. A code of 19 characters leaves 19
    // - 16 = 3 for the product; one of exactly 16 leaves nothing, and then no template is looked
    // for.
    if (product.empty() && invencode.size() >= 16 && invencode.compare(0, 2, "L-") == 0)
      product = invencode.substr(2, invencode.size() - 16);
    // Without a product code there is no template to make the row from.
    if (!product.empty() && uppertext(Defaultvalues.code) != uppertext(product)) {
      // Reached only when Defaultvalues holds another product, so a run of codes of one product
      // reads its template once.
      if (!h.loadit(product)) return readfailed();
      if (globaljarerror) globaljarerror->clearerror();
      if (h.findkey(uppertext(product))) {
        h.readdata();
        Defaultvalues = h.d;
        if (Defaultvalues.description.empty()) Defaultvalues.description = proddescrip;
      } else if (!jarok()) {
        return readfailed();
      } else {
        // The product has no row of its own, so a blank one with its code and description becomes
        // the template and is added to the table. If adding fails, that is logged and the template
        // in memory is still used.
        h.cleardata();
        Defaultvalues = h.d;
        Defaultvalues.code = product;
        Defaultvalues.description = proddescrip;
        h.d = Defaultvalues;
        if (!h.adddata()) {
          logfailedtx(" NEW ", product, ' ', 0, 0, 0, "", h.lasterrmess());
        }
      }
      // Loading the product replaced the rows of the wanted code's group, so they are loaded again
      // before a row is added.
      if (!h.loadit(invencode)) return readfailed();
    }
    const std::string tcode = Defaultvalues.code;
    auto startswith = [](const std::string& text, const std::string& prefix) {
      return text.size() >= prefix.size() &&
             uppertext(text.substr(0, prefix.size())) == uppertext(prefix);
    };
    // Guards against building a row from another product's template. The code must begin with the
    // template's code, either directly or after its first two characters: with template ABC, both
    // ABC01 and L-ABC01 fit.
    const bool fits = !product.empty() && !tcode.empty() && (startswith(invencode, tcode) ||
                                         startswith(invencode, invencode.substr(0, 2) + tcode));
    if (fits) {
      invheaderdefn& r = h.d;
      const invheaderdefn& t = Defaultvalues;
      r.code = invencode;
      std::string descrip = t.description + " " + subdescrip;
      if (Minuscylformat && utf8mid(invencode, 0, 2) == "L-")
        descrip = MakeMinusCyldescrip(descrip, invencode);
      r.description = descrip;
      r.category = t.category;
      r.packqty = t.packqty;
      r.packunit = t.packunit;
      r.reordermethod = t.reordermethod;
      r.Supplier1 = t.Supplier1;
      r.Supplier1lead = t.Supplier1lead;
      r.Supplier1cost = t.Supplier1cost;
      r.Supplier1lastcost = t.Supplier1lastcost;
      r.Supplier2 = t.Supplier2;
      r.Supplier2lead = t.Supplier2lead;
      r.Supplier2cost = t.Supplier2cost;
      r.Supplier2lastcost = t.Supplier2lastcost;
      r.Bin = t.Bin;
      r.Maxlevel = t.Maxlevel;
      r.Overstockbin = t.Overstockbin;
      // Supplier, bin and packing data come from the template, but stock quantities belong to the
      // single code and start at zero.
      r.currlevel = 0;
      r.available = 0;
      r.CalcAveragecost = 0;
      r.Overstocklevel = 0;
      r.safetylevel = -1;
      r.triggerlevel = -1;
      r.minorderqty = -1;
      r.Createddate.clear();
      r.ZeroCounted = false;
      r.Lastcounted.clear();
      found = h.adddata();
      if (found) {
        h.aftermap();
      } else {
        logfailedtx(" NEW ", invencode, ' ', 0, 0, 0, "", h.lasterrmess());
        // The row may have been made by another workstation meanwhile.
        if (!h.loadit(invencode)) return readfailed();
        found = searchread();
      }
    }
  }
  // Also renewed when the loaded rows gave the answer, so the five minutes run from the latest
  // lookup. Failed reads return earlier and leave the time alone.
  lastreadtime = platform::now();
  return found;
}

// ---- Movement numbers and types -------------------------------------------------------------

int tInvenObj::findnexttxnum() {
  // The result 0 means that no number was drawn, so callers must not use it as a movement number.
  if (!callingobj || !callingobj->dbobj || !callingobj->dbobj->connection) return 0;
  platform::SqlConnection* conn = callingobj->dbobj->connection;
  const std::string table = callingobj->settingsobj && !callingobj->settingsobj->tablename.empty()
                                ? callingobj->settingsobj->tablename
                                : std::string("settings");
  // One write unit (db/writeunit.h): a session lost while the server was away, or killed while
  // idle, is made again first, so the first number after the server is back is a good one.
  // Inside the caller's transaction a lost session draws no number.
  int next = 0;
  db::writeunit unit;
  unit.name = "Movement number";
  unit.reconnect = [this](std::string& why) { return reconnectstock(why); };
  // A number whose COMMIT answer was lost is drawn anew under the lock: at worst one number
  // is skipped, none is handed out twice.
  unit.stored = [](platform::SqlConnection&) -> std::optional<bool> { return false; };
  // An attempt that is undone must not leave its number behind.
  unit.undo = [&] { next = 0; };
  unit.body = [&](db::writeattempt& a) {
    a.begin();
    // The counter row is locked before its value is read and stays so until the commit, so two
    // workstations cannot both read 41 and both take 42. A failed lock or store throws, which
    // hands the attempt back to the write unit.
    zysettingscounter counter(&a.conn, table, "NextInvennum");
    if (!counter.locked()) throw platform::SqlError(counter.error(), counter.errorcode());
    next = texttoint(counter.value()) + 1;
    if (!counter.store(inttotext(next)))
      throw platform::SqlError(counter.error(), counter.errorcode());
    a.commit();
  };
  const db::writeresult r = db::runwriteunit(*conn, unit);
  if (r.state == db::writestate::stored) return next;
  lasttxnumerror_ = r.message + " setting next tx num";
  return 0;
}

// A type without a text of its own is returned as its letter, so the caller still has something to
// show.
std::string tInvenObj::findtxmess(char acode) const {
  switch (acode) {
    case 'C': return localmess.countmess;
    case 'R': return localmess.receiptmess;
    case 'I': return localmess.issuemess;
    case 'J': return localmess.rejectmess;
    case 'O': return localmess.ordermess;
    case 'P': return localmess.costmess;
    case 'B': return localmess.setbinmess;
    case 'W': return localmess.setoverstockbinmess;
    case 'Q': return localmess.transfertopickmess;
    case 'V': return localmess.transfertooverstockmess;
    default: return std::string(1, acode);
  }
}

// ---- Failed movements -----------------------------------------------------------------------

std::string tInvenObj::txerrlogname() const {
  // Only the day of the month goes into the name: the seventh of any month gives 07inv_txerr.log,
  // which limits the folder to 31 such files.
  int year = 0, month = 0, day = 0;
  platform::decodedate(platform::now(), year, month, day);
  return datafolder() + "logs/" + twodigits(day) + "inv_txerr.log";
}

// Keeps the line in Txerrlog and appends it to the day's file. The marker brings its own blanks,
// as in " NEW ", because it is joined directly between the error and the code. If the file cannot
// be written, the line goes to the session log and the caller carries on.
void tInvenObj::logfailedtx(const std::string& marker, const std::string& invencode, char type,
                            std::int64_t txnum, int qty, int newlevel, const std::string& refstr,
                            const std::string& error) {
  std::string line = platform::datetimetostr(platform::now(), qzrformatsettings) + " " +
                     localipaddress() + " " + error + marker + invencode + " " +
                     std::string(1, type) + " " + int64totext(txnum) + " " + inttotext(qty) +
                     " " + inttotext(newlevel) + " " + refstr;
  Txerrlog->Add(line);
  StringList one;
  one.Add(line);
  makefolder(datafolder() + "logs/");
  if (!appendlisttofile(one, txerrlogname()))
    zysessionlog("Stock error log " + txerrlogname() + " not written: " + line);
}

// ---- Numbered actions -----------------------------------------------------------------------

bool tInvenObj::AddTx(std::int64_t& txnum, const std::string& code, const std::string& dia,
                      const std::string& sph, const std::string& cyl, const std::string& valstr,
                      const std::string& refstr, const std::string& supplierstr, int actionid,
                      const std::string& pdescrip) {
  // MakeInvencode also fills subdescrip, which AddTxcode needs if it has to make the header row.
  // An empty code means the values could not be turned into one; the reason is logged and no
  // movement is tried.
  std::string subdescrip;
  const std::string invencode = MakeInvencode(code, dia, sph, cyl, subdescrip);
  if (invencode.empty()) {
    logfailedtx(" TX ", code, ' ', txnum, 0, 0, refstr, lastdecodeerror);
    return false;
  }
  return AddTxcode(txnum, invencode, subdescrip, valstr, refstr, supplierstr, actionid, pdescrip, "");
}

bool tInvenObj::AddSFTx(std::int64_t& txnum, const std::string& code, const std::string& dia,
                        const std::string& base, const std::string& add, const std::string& eye,
                        const std::string& valstr, const std::string& refstr,
                        const std::string& supplierstr, int actionid,
                        const std::string& pdescrip) {
  // Works as AddTx does, but builds the code from base, add and eye instead of sphere and
  // cylinder.
  std::string subdescrip;
  const std::string invencode = MakeInvenSFcode(code, dia, base, add, eye, subdescrip);
  if (invencode.empty()) {
    logfailedtx(" TX ", code, ' ', txnum, 0, 0, refstr, lastdecodeerror);
    return false;
  }
  return AddTxcode(txnum, invencode, subdescrip, valstr, refstr, supplierstr, actionid, pdescrip, "");
}

bool tInvenObj::AddTxcode(std::int64_t& txnum, const std::string& invencode,
                          const std::string& subdescrip, const std::string& valstr,
                          const std::string& refstr, const std::string& supplierstr,
                          int actionid, const std::string& proddescrip,
                          const std::string& passval) {
  // The header is read first so that a missing row is made before the movement needs it. The
  // result is not checked here; the action called below has to cope with a row that is still
  // missing.
  const std::string product = findlenscodefrominvencode(invencode);
  (void)readinvenheader(product, subdescrip, invencode, proddescrip, 5);
  const int n = texttoint(valstr);
  // Stays true for actions whose result is not taken, such as 11 and 16, and for an unknown action
  // number, which does nothing. True therefore means only that no failure was reported.
  bool ok = true;
  switch (actionid) {
    case 6:
    case 7: ok = Setstockcount(txnum, invencode, n, refstr, supplierstr, 5); break;
    case 8: ok = Setstockreceipt(txnum, invencode, n, refstr, supplierstr); break;
    // Costs are read from the text again as decimal numbers, because n holds whole numbers only.
    case 9: ok = Setstockcost(txnum, invencode, texttofloat(valstr), refstr, supplierstr); break;
    case 10:
      if (AddOPCRecordhook) AddOPCRecordhook(invencode, valstr, invencode.substr(0, 1));
      break;
    case 11: Settriggerlevel(invencode, valstr); break;
    case 12: ok = Setbin(invencode, valstr, txnum, refstr); break;
    case 13:
    case 33:
    case 101: ok = Setstockissue(txnum, invencode, n, refstr, supplierstr, passval); break;
    case 16: Setmaxlevel(invencode, valstr); break;
    case 19: Setpicklevel(txnum, invencode, n, refstr, supplierstr, 5); break;
    case 20: Setoverstocklevel(txnum, invencode, n, refstr, supplierstr, 5); break;
    case 21: ok = Setoverstockbin(invencode, valstr, txnum, refstr); break;
    case 26:
      ok = Setaveragestockcost(txnum, invencode, texttofloat(valstr), refstr, supplierstr);
      break;
    case 27: ok = TransfertoOverstock(invencode, valstr, txnum, refstr, supplierstr); break;
    case 28: ok = TransfertoPick(invencode, valstr, txnum, refstr, supplierstr); break;
    case 32: ok = Setstockadjust(txnum, invencode, n, refstr, supplierstr); break;
    case 51: ok = Setstockorder(txnum, invencode, n, refstr, supplierstr); break;
    default: break;
  }
  return ok;
}

// ---- Installation ---------------------------------------------------------------------------

void installinventory() {
  // Only registers the maker. The application object that asks for an engine receives ownership of
  // it, and the tables stay closed until OpenInventory is called.
  setstockenginemaker(
      [](zydataapp& owner) -> std::unique_ptr<zystockengine> {
        return std::make_unique<tInvenObj>(&owner);
      });
}
