#include "jobs/qzrorder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "base/qzrconvert.h"
#include "base/qzrdates.h"
#include "base/qzrfiles.h"
#include "base/qzrfolders.h"
#include "base/qzrstrings.h"
#include "db/qzrdataset.h"
#include "db/qzrutffields.h"
#include "jobs/QZRDataMod.h"
#include "jobs/refusedchanges.h"
#include "jobs/storeapply.h"
#include "order/qzrdatadefn.h"
#include "platform/sqlhelpers.h"
#include "platform/textcodec.h"
#include "platform/userprompt.h"
#include "platform/sqloutcome.h"
#include "base/caughtexception.h"

namespace {

std::string nowstamp10() { return todayyymmdd() + timehhnn(); }

// The orders table as the data module names it.
std::string orderstable() { return QZRDataModule ? QZRDataModule->Orderstablename : std::string("`orders`"); }

// The orders' own selection (no rows), which the order list is given for a new order and read
// again with after a read left it closed when it was given none (db/qzrdataset.h, readlistagain).
std::string ownselection() { return "SELECT * FROM " + orderstable() + " WHERE 1 = 0"; }

// The columns that name an order's row.
const char* const orderkey = "AutoJobnum;OrderID";

std::string floatcolumn(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// An order whose change the server refused, named as a close names what it cannot write, with
// the server's reason.
trefusedchanges::namer refusedorder(const platform::SqlDataSet& cds) {
  return [&cds](const platform::SqlUpdateError& e) { return changename(cds, e) + ": " + e.Message; };
}

}  // namespace

// ---- tdborderrec -----------------------------------------------------------------------------

bool tdborderrec::cancelledorder() const {
  return OrderStatus == 13 || (!Cancelleddate.empty() && !ScrapDate.empty());
}

std::string tdborderrec::getjobnum() const { return jobnumbertotext(AutoJobnum); }

void tdborderrec::setjobnum(const std::string& s) { AutoJobnum = texttojobnumber(s); }

const zytablelayout& ordercolumns() {
  static const zytablelayout layout{
      "orders",
      {{"AutoJobnum", sqltype("INT NOT NULL")},
       {"OrderID", sqlvarcharnotnull(40), zykey},
       {"AccountNo", sqlvarcharnull(10)},
       {"Reference", sqlvarcharnull(30)},
       {"OrderStatus", sqltype("SMALLINT NULL DEFAULT NULL")},
       {"EnteredDate", sqlvarcharnull(12)},
       {"ReceivedDate", sqlvarcharnull(12)},
       {"JobData", sqllongtext()},
       {"TrackData", sqllongtext()},
       {"JobTray", sqlvarcharnull(10)},
       {"TargetDays", sqltype("SMALLINT(5) UNSIGNED NULL"), zyoptional},
       {"TotalList", sqltype("FLOAT UNSIGNED"), zyoptional},
       {"TotalNett", sqltype("FLOAT UNSIGNED"), zyoptional},
       {"TotalCost", sqltype("FLOAT UNSIGNED"), zyoptional},
       {"Suppliercode", sqltype("VARCHAR(8) NULL"), zyoptional},
       {"SupplierStatus", sqltype("SMALLINT(5) UNSIGNED NULL"), zyoptional},
       {"TotalPost", sqltype("FLOAT UNSIGNED"), zyoptional},
       {"FrameStatus", sqltype("CHAR(1) NULL"), zyoptional},
       {"StockPicked", sqltype("CHAR(1) NULL"), zyoptional},
       {"SupplierDelivery", sqltype("CHAR(6) NULL"), zyoptional},
       {"Attributes", sqltype("VARCHAR(10) NULL"), zyoptional},
       {"Cancelled", sqltype("VARCHAR(10) NULL"), zyoptional},
       {"Version", sqltype("VARCHAR(2) NULL"), zyoptional},
       {"Completed", sqltype("VARCHAR(10) NULL"), zyoptional},
       {"LastActivity", sqltype("VARCHAR(10) NULL"), zyoptional}},
      {zyunique("AutoJobnum", {"AutoJobnum"}), zyindex("AccountNo", {"AccountNo"}),
       zyindex("EnteredDate", {"EnteredDate"})}};
  return layout;
}

const std::vector<tordercolumn>& ordercolumnflags() {
  static const std::vector<tordercolumn> columns{
      {"ReceivedDate", &TDBorder::Receiveddateinsql},
      {"JobData", &TDBorder::JobDatainSQL},
      {"TrackData", &TDBorder::TrackDatainSQL},
      {"JobTray", &TDBorder::jobtrayinsql},
      {"TargetDays", &TDBorder::targetdaysinsql},
      {"TotalList", &TDBorder::totallistinsql},
      {"TotalNett", &TDBorder::totalnettinsql},
      {"TotalCost", &TDBorder::totalcostinsql},
      {"Suppliercode", &TDBorder::suppliercodeinsql},
      {"SupplierStatus", &TDBorder::supplierstatusinsql},
      {"TotalPost", &TDBorder::totalpostinsql},
      {"FrameStatus", &TDBorder::FrameStatusinsql},
      {"StockPicked", &TDBorder::StockPickedinSql},
      {"SupplierDelivery", &TDBorder::SupplierDeliveryinSQL},
      {"Attributes", &TDBorder::AttributesinSQL},
      {"Cancelled", &TDBorder::CancelledinSQL},
      {"Version", &TDBorder::VersioninSQL},
      {"Completed", &TDBorder::CompletedinSQL},
      {"LastActivity", &TDBorder::LastActivityinSQL},
  };
  return columns;
}

// ---- Lifecycle -------------------------------------------------------------------------------

TDBorder::TDBorder()
    : HerewithframeMessage("HEREWITH"), SupplyFrameMessage("SUPPLY"), RightMessage("Right"),
      LeftMessage("Left"), SentMessage("Sent"), CancelledMessage("Cancelled"),
      OnOrderMessage("On Order"), InProductionMessage("In production"),
      PreProductionMessage("Pre-production"), CustomerServicesMessage("Customer services"),
      FramepickedMessage("Frame Picked"), LensesReceivedMessage("Lenses Received"),
      WaitingForFrameMessage("Lenses ready - waiting for frame"), FrameWaitmessage("Pending"),
      Coatingmessage("Coating"), Tintingmessage("Tinting"), QCmessage("QC"),
      JobFailedmessage("Problem"), EndProductionmessage("Ready") {}

TDBorder::~TDBorder() {
  try {
    flushcount = 0;
    if (cds && cds->Active() && !flush())
      addcurrentsessionlog("Orders closed with changes not written: " + Lasterror);
    cleardborder();
  } catch (const std::exception& e) {
    addcurrentsessionlog(std::string("dborder done:") + e.what());
  }
  try {
    if (cds) {
      releasewriteheld(*cds);
      cds->Close();
    }
  } catch (const std::exception& e) {
    addcurrentsessionlog(std::string("dborder done close:") + e.what());
  }
  sqlds = nullptr;
  ownsqlds_.reset();
  localsqldscreate = false;
  LastIndex.clear();
}

bool TDBorder::goneaway() const { return fgoneaway || (sqlds && sqlds->goneaway); }

void TDBorder::holdon(platform::SqlDataSet& pcds) {
  cds = &pcds;
  // What is held is written before the orders' rows are given up (any read of the list) and
  // before a unit of the program begins.
  installwriteheld(
      pcds, flushcount,
      [this] {
        forother_ = true;
        const bool written = flush();
        forother_ = false;
        return written;
      },
      [this] { return Lasterror.empty() ? perrmess : Lasterror; });
}

void TDBorder::setclientdataset(platform::SqlDataSet& pcds, QZRDatasetdefn& pds) {
  holdon(pcds);
  sqlds = &pds;
  localsqldscreate = sqlds == ownsqlds_.get();
}

void TDBorder::setclientdataset(platform::SqlDataSet& pcds, QZRQuery& pds) {
  holdon(pcds);
  if (!sqlds) {
    ownsqlds_ = std::make_unique<QZRDatasetdefn>();
    ownsqlds_->init();
    sqlds = ownsqlds_.get();
    localsqldscreate = true;
  }
  sqlds->ASQL = &pds;
}

void TDBorder::seterror(int x, const std::string& errmess) {
  ownerr_ = x;
  pperr = x != 0 || notice_.empty() ? x : 11;
  pp = pperr == 0;
  const std::string& first = notice_.empty() ? carried_ : notice_;
  perrmess = first.empty() || errmess == first ? errmess
             : errmess.empty() || first.find(errmess) != std::string::npos ? first
                                                                            : first + "; " + errmess;
}

TDBorder::answer::answer(TDBorder& o, std::string change) : o_(o), change_(std::move(change)) {
  if (o_.answers_++ > 0) return;
  o_.notice_.clear();
  if (change_.empty() || o_.untold_.empty()) return;
  // Held changes refused and not yet told by a failure of the store: this change is not made, and
  // its answer fails naming them (told once; the program's next change is made).
  refused_ = true;
  const std::string names = std::exchange(o_.untold_, std::string());
  o_.carried_.clear();
  o_.seterror(11, names + "; " + change_ + ": its change is not made");
}

TDBorder::answer::~answer() {
  if (--o_.answers_ > 0) return;
  o_.notice_.clear();
}

void TDBorder::reporterror(const std::string& s) {
  Lasterror = s;
  log(s);
}

void TDBorder::log(const std::string& s) {
  if (!logging) return;
  loglist.Add(s);
  if (loglist.Count() > 500) loglist.Delete(0);
  try {
    if (sqlds)
      sqlds->log(s);
    else
      addcurrentsessionlog(s);
  } catch (...) {
    addcurrentsessionlog(s);
    addcurrentsessionlog("Order log failed: " + currentexceptiontext());
  }
}

void TDBorder::setcolumnflags(const std::vector<std::string>& fieldnames) {
  auto has = [&](const char* name) {
    return std::any_of(fieldnames.begin(), fieldnames.end(),
                       [&](const std::string& f) { return uppertext(f) == uppertext(name); });
  };
  for (const tordercolumn& c : ordercolumnflags()) this->*c.flag = has(c.name);
}

bool TDBorder::hasfield(const char* name) const { return cds && cds->FieldIndex(name) >= 0; }

// ---- The row record --------------------------------------------------------------------------

void TDBorder::cleardborder() {
  const jobnumber keep = orderrec.AutoJobnum;
  orderrec = tdborderrec();
  orderrec.AutoJobnum = keep;
}

// A row of the orders as readrecord reads it: the order list's current row, and for each
// column the list lacks, the server's row of that order (when given).
class TDBorder::rowview {
 public:
  rowview(const TDBorder& o, const platform::SqlDataSet& list, const platform::SqlResult* server)
      : o_(o), list_(list), server_(server) {}
  // A column that names the order: the list's (it raises when the list lacks it).
  std::string key(const char* f) const { return list_.AsText(f); }
  bool has(const char* f) const { return list_.FieldIndex(f) >= 0 || onserver(f) >= 0; }
  std::string text(const char* f) const {
    if (const int i = list_.FieldIndex(f); i >= 0) return list_.AsText(i);
    if (const int i = onserver(f); i >= 0) return server_->Text(0, i);
    return {};
  }
  bool isnull(const char* f) const {
    if (const int i = list_.FieldIndex(f); i >= 0) return list_.IsNull(i);
    if (const int i = onserver(f); i >= 0) return server_->IsNull(0, i);
    return true;
  }
  // A text column that holds UTF-8 bytes.
  std::string utf(const char* f) const {
    std::string t;
    if (const int i = list_.FieldIndex(f); i >= 0)
      getutffield(list_, i, t);
    else if (const int j = onserver(f); j >= 0)
      getutffield(*server_, 0, j, t);
    return t;
  }
  int fieldcount() const {
    int n = list_.FieldCount();
    if (server_)
      for (const platform::SqlField& f : server_->Fields)
        if (list_.FieldIndex(f.Name) < 0) ++n;
    return n;
  }
  // Whether the row holds the column of a column flag: with the server's row, whether the list
  // or that row has it; else the flag as the list's columns set it.
  bool holds(bool TDBorder::*flag) const {
    if (!server_) return o_.*flag;
    for (const tordercolumn& c : ordercolumnflags())
      if (c.flag == flag) return has(c.name);
    return false;
  }

 private:
  int onserver(const char* f) const { return server_ ? server_->FieldIndex(f) : -1; }
  const TDBorder& o_;
  const platform::SqlDataSet& list_;
  const platform::SqlResult* server_;
};

void TDBorder::readrecord() {
  clearerror();
  cleardborder();
  if (!cds) {
    seterror(10, "");
    return;
  }
  try {
    const std::string unread = readrow(orderrec, ListisNull);
    // A record not read whole is not what the store handed: a change of it is what differs from
    // the order's row as it shows at the change.
    base_.note(*cds, {orderrec.getjobnum(), orderrec.OrderId},
               unread.empty() ? storebase::columns([this, read = orderrec] {
                 tdborderrec r = read;
                 return columnsof(Writer::Read, r, nullptr, {}, nullptr);
               })
                              : storebase::columns());
    if (!unread.empty())
      seterror(3, "Order " + orderrec.OrderId + " (job " + orderrec.getjobnum() +
                      "): the columns the order list lacks cannot be read from the server: " + unread);
  } catch (const std::exception& e) {
    seterror(3, e.what());
  }
}

std::string TDBorder::readrow(tdborderrec& into, bool& listnull) {
  std::optional<platform::SqlResult> server;
  std::string unread;
  try {
    server = serverrow();
  } catch (const std::exception& e) {
    unread = e.what();
    if (unread.empty()) unread = "the server did not say why";
  }
  recordof(rowview(*this, *cds, server ? &*server : nullptr), into, listnull);
  return unread;
}

std::optional<platform::SqlResult> TDBorder::serverrow() {
  if (!cds->Active() || cds->IsEmpty() || cds->RecNo() <= 0) return std::nullopt;
  std::string why;
  if (orderlist(why) == orderrows::other) return std::nullopt;
  // A list that holds every column the record reads reads as a whole row: nothing is asked.
  bool every = true;
  for (const zycolumndef& c : ordercolumns().columns()) every = every && hasfield(c.name.c_str());
  if (every) return std::nullopt;
  platform::SqlConnection& c = *cds->Connection();
  const std::string job = cds->AsText("AutoJobnum");
  const std::string id = cds->AsBytes("OrderID");
  platform::SqlResult r = c.Library().Query("SELECT * FROM " + orderstable() + " WHERE `AutoJobnum` = " +
                                            platform::sql::num(texttojobnumber(job)));
  // The order's own row (a job number the table does not keep unique may be another's too).
  const int idfield = r.FieldIndex("OrderID");
  for (int row = 0; row < r.RowCount(); ++row) {
    if (idfield < 0 || r.Bytes(row, idfield) != id) continue;
    if (row > 0) std::swap(r.Rows[0], r.Rows[static_cast<std::size_t>(row)]);
    r.Rows.resize(1);
    return r;
  }
  throw std::runtime_error("order " + platform::trimmed(cds->AsText("OrderID")) + " (job " + job +
                           ") is not on the server");
}

void TDBorder::recordof(const rowview& v, tdborderrec& r, bool& listnull) const {
  auto text = [&](const char* f) { return v.text(f); };
  auto utf = [&](const char* f) { return UTFTable ? v.utf(f) : v.text(f); };
  auto in = [&](bool TDBorder::*flag) { return v.holds(flag); };
  r.AutoJobnum = texttojobnumber(v.key("AutoJobnum"));
  r.OrderId = v.key("OrderId");
  r.Accountno = v.key("AccountNo");
  r.Reference = utf("Reference");
  r.OrderStatus = texttoint(text("OrderStatus"));
  r.EnteredDate = v.key("EnteredDate");
  if (UseEnteredasOrderid && r.EnteredDate.size() == 10 && r.OrderId.size() > 10)
    r.EnteredDate = r.OrderId.substr(10, 12);
  const bool received = in(&TDBorder::Receiveddateinsql);
  if (received) r.ReceivedDate = text("ReceivedDate");
  if (v.fieldcount() > 6 && in(&TDBorder::JobDatainSQL)) r.Job_Data = utf("JobData");
  if (v.fieldcount() > 7 && in(&TDBorder::TrackDatainSQL)) r.Track_Data = utf("TrackData");
  if (in(&TDBorder::jobtrayinsql)) r.JobTray = text("JobTray");
  r.JobTray = uppertext(r.JobTray);
  if (in(&TDBorder::targetdaysinsql)) r.TargetDays = texttoint(text("TargetDays"));
  listnull = in(&TDBorder::totallistinsql) && v.has("TotalList") && v.isnull("TotalList");
  if (in(&TDBorder::totallistinsql)) r.Totallist = texttofloat(text("TotalList"));
  if (in(&TDBorder::totalnettinsql)) r.TotalNett = texttofloat(text("TotalNett"));
  if (in(&TDBorder::totalcostinsql)) r.Totalcost = texttofloat(text("TotalCost"));
  if (in(&TDBorder::totalpostinsql)) r.Totalpost = texttofloat(text("TotalPost"));
  if (in(&TDBorder::suppliercodeinsql)) r.Suppliercode = text("Suppliercode");
  if (in(&TDBorder::supplierstatusinsql)) r.SupplierStatus = texttoint(text("SupplierStatus"));
  if (in(&TDBorder::FrameStatusinsql)) r.FrameStatus = text("FrameStatus") == "T";
  if (in(&TDBorder::StockPickedinSql)) r.StockPicked = text("StockPicked") == "T";
  if (in(&TDBorder::SupplierDeliveryinSQL)) r.SupplierDelivery = text("SupplierDelivery");
  if (in(&TDBorder::AttributesinSQL)) r.Attributes = text("Attributes");
  if (in(&TDBorder::CancelledinSQL)) {
    r.Cancelleddate = text("Cancelled");
    if (r.Cancelleddate.empty() && r.OrderStatus == 13 && received) {
      r.Cancelleddate = r.ReceivedDate;
      r.ReceivedDate.clear();
    }
  } else if (r.OrderStatus == 13) {
    if (received && !r.ReceivedDate.empty()) {
      r.Cancelleddate = r.ReceivedDate;
      r.ReceivedDate.clear();
    } else {
      r.Cancelleddate = r.EnteredDate;
    }
  }
  if (in(&TDBorder::VersioninSQL)) r.Version = text("Version");
  if (in(&TDBorder::LastActivityinSQL)) r.LastActivity = text("LastActivity");
  if (in(&TDBorder::CompletedinSQL)) r.CompletedDate = text("Completed");
  if (r.CompletedDate.empty() && received && !r.ReceivedDate.empty())
    r.CompletedDate = r.ReceivedDate.substr(0, 10);
  if (!r.Version.empty() && !r.Cancelleddate.empty() && r.OrderStatus != 13) {
    r.ScrapDate = r.Cancelleddate;
    r.Cancelleddate.clear();
  }
}

bool TDBorder::livejob() const {
  const int s = orderrec.OrderStatus;
  return (s >= 0 && s <= 12) || (s >= 14 && s <= 89);
}

std::string TDBorder::makecustomerid(const std::string& acusno) const {
  return upperfixed(acusno, 10, ' ');
}

std::string TDBorder::makeorderid() const {
  std::string key = makecustomerid(orderrec.Accountno);
  if (UseEnteredasOrderid) return key + upperfixed(orderrec.EnteredDate, 12, '0');
  return key + upperfixed(orderrec.Reference, 30, ' ');
}

std::string TDBorder::getorderid() { return cds ? cds->AsText("OrderId") : std::string(); }

bool TDBorder::matchingorderid(const std::string& reqkey) {
  const std::string want = makecustomerid(reqkey);
  std::string have = getorderid();
  if (have.size() < 10) have = upperfixed(have, 10, ' ');
  return have.compare(0, 10, want) == 0;
}

void TDBorder::MakeNewfieldSQL(const std::string& folder, std::string& filename) {
  StringList script;
  script.Add("USE " + platform::sql::ident(databasename) + ";");
  StringList have;
  if (sqlds) sqlds->Getfieldnames(have);
  if (cds && have.Count() == 0)
    for (const auto& f : cds->Fields()) have.Add(f.Name);
  for (const zycolumndef& c : ordercolumns().columns()) {
    if (!c.optional()) continue;
    bool present = false;
    for (int i = 0; i < have.Count(); ++i)
      if (uppertext(have[i]) == uppertext(c.name)) present = true;
    if (!present) script.Add(ordercolumns().addcolumntext(c));
  }
  if (filename.empty()) filename = addslash(folder, "/") + "Orders_Newfields.SQL";
  savelist(script, filename);
  platform::userprompt().showmessage(platform::MessageKind::Information, "", filename);
  if (QZRDataModule) QZRDataModule->ExecSQLRequest(script.Text(), true);
}

// ---- Attribute letters -----------------------------------------------------------------------

void TDBorder::AddAttribute(char ach) {
  if (orderrec.Attributes.find(ach) == std::string::npos) orderrec.Attributes += ach;
}

void TDBorder::RemoveAttribute(char ach) {
  const auto p = orderrec.Attributes.find(ach);
  if (p != std::string::npos) orderrec.Attributes.erase(p, 1);
}

void TDBorder::RemoveAttributes(const std::string& astr) {
  std::string out;
  for (char c : orderrec.Attributes)
    if (astr.find(c) == std::string::npos) out += c;
  orderrec.Attributes = out;
}

void TDBorder::SetAttribute(char ach, bool useflush) {
  if (getAttribute(ach)) return;
  AddAttribute(ach);
  updaterecord();
  if (useflush && !flush()) reporterror("Attribute not written " + orderrec.OrderId);
}

void TDBorder::SetAttribute(const std::string& astr) {
  bool added = false;
  for (char c : astr)
    if (!getAttribute(c)) {
      AddAttribute(c);
      added = true;
    }
  if (!added) return;
  updaterecord();
  if (!flush()) reporterror("Attributes not written " + orderrec.OrderId);
}

void TDBorder::SetAttributes(int OTInt, int Frametypecode) {
  RemoveAttributes("UWVXYZTS");
  RemoveAttributes("ABCDE");
  switch (OTInt) {
    case 0: AddAttribute('U'); break;
    case 1: AddAttribute('W'); break;
    case 11: AddAttribute('X'); break;
    case 21: AddAttribute('V'); break;
    case 31: AddAttribute('Z'); break;
    case 41: AddAttribute('Y'); break;
    case 51: AddAttribute('T'); break;
    case 61: AddAttribute('S'); break;
    default: break;
  }
  if (OTInt >= 1 && OTInt <= 41 && OTInt != 31) {
    switch (Frametypecode) {
      case 0: case 5: case 6: AddAttribute('A'); break;
      case 1: case 7: AddAttribute('B'); break;
      case 3: case 8: AddAttribute('C'); break;
      case 2: case 4: AddAttribute('D'); break;
      default: AddAttribute('E'); break;
    }
  }
}

bool TDBorder::getAttribute(char ach) const {
  return orderrec.Attributes.find(ach) != std::string::npos;
}

bool TDBorder::getWholesaleattribute() const {
  return orderrec.Attributes.find_first_of("FGHIZ") != std::string::npos;
}

std::string TDBorder::getordertypefromattribute() const {
  int code = 31;
  for (char c : orderrec.Attributes) switch (c) {
      case 'S': code = 61; break;
      case 'T': code = 51; break;
      case 'U': code = 0; break;
      case 'V': code = 21; break;
      case 'W': code = 1; break;
      case 'X': code = 11; break;
      case 'Y': code = 41; break;
      case 'Z': code = 31; break;
      default: break;
    }
  return inttotext(code);
}

// ---- Rows and lookups ------------------------------------------------------------------------

void TDBorder::firstrecord() {
  clearerror();
  moved(7, [this] {
    if (!cds || !cds->Active() || cds->IsEmpty()) {
      seterror(7, "");
      return;
    }
    cds->First();
  });
}

void TDBorder::lastrecord() {
  moved(7, [this] {
    if (cds && cds->Active()) cds->Last();
  });
}

void TDBorder::nextrecord() {
  moved(7, [this] {
    if (!cds || !cds->Active() || cds->IsEmpty()) {
      seterror(7, "");
      return;
    }
    if (!cds->Eof()) cds->Next();
    if (!cds->Eof()) {
      clearerror();
    } else {
      seterror(7, "");
      cds->First();
    }
  });
}

void TDBorder::prevrecord() {
  moved(8, [this] {
    if (!cds || !cds->Active() || cds->IsEmpty()) {
      seterror(8, "");
      return;
    }
    if (!cds->Bof()) cds->Prior();
    if (cds->Bof()) {
      seterror(8, "");
      cds->Last();
    } else {
      clearerror();
    }
  });
}

int TDBorder::numberofrecords() {
  int n = 0;
  moved(3, [&] { n = cds && cds->Active() ? cds->RecordCount() : 0; });
  return n;
}

void TDBorder::moved(int failure, const std::function<void()>& move) {
  try {
    move();
  } catch (const std::exception& e) {
    seterror(failure, e.what());
  }
}

void TDBorder::x_refresh() {
  if (!flush()) reporterror("Refresh with changes not written: " + Lasterror);
  try {
    if (cds && cds->Active()) cds->Refresh();
  } catch (const std::exception& e) {
    log(std::string("refresh:") + e.what());
  }
}

int TDBorder::readvalueint(const std::string& f) const { return texttoint(cds->AsText(f)); }
std::int64_t TDBorder::readvalueint64(const std::string& f) const {
  return texttoint64(cds->AsText(f));
}
std::string TDBorder::readvaluestring(const std::string& f) const { return cds->AsText(f); }

bool TDBorder::lookupstart() {
  if (!cds) {
    seterror(10, "");
    return false;
  }
  if (const std::string why = readlistagain(sqlds, *cds, ownselection()); !why.empty()) {
    seterror(6, why);
    return false;
  }
  if (refreshonfind) x_refresh();
  return true;
}

bool TDBorder::locate(const std::string& field, const std::string& value, bool partial) {
  try {
    if (cds->Locate(field, {value}, true, partial)) {
      clearerror();
      return true;
    }
    seterror(6, "");
  } catch (const std::exception& e) {
    seterror(6, e.what());
  }
  return false;
}

bool TDBorder::findrecord(const std::string& keyval) {
  const answer a(*this);
  base_.looking();
  if (!lookupstart()) return false;
  if (keyval.empty()) {
    if (cds->Active()) cds->First();
    clearerror();
    return false;
  }
  return base_.found(cds, orderkey, locate("OrderId", keyval, true));
}

bool TDBorder::findrecordbykey(const std::string& keyval) {
  const answer a(*this);
  base_.looking();
  if (!lookupstart()) return false;
  if (keyval.empty()) {
    if (cds->Active()) cds->First();
    clearerror();
    return false;
  }
  if (!SetIndex("OrderId")) return findrecord(keyval);
  try {
    if (cds->FindNearest({keyval})) {
      clearerror();
      return base_.found(cds, orderkey, true);
    }
    seterror(6, "");
  } catch (const std::exception& e) {
    seterror(6, e.what());
  }
  return false;
}

// The row it stands on after is the row it found.
void TDBorder::findnearest(const std::string& keyval) {
  const answer a(*this);
  base_.looking();
  if (!lookupstart()) return;
  if (keyval.empty()) {
    if (cds->Active()) cds->First();
    clearerror();
    (void)base_.found(cds, orderkey, true);
    return;
  }
  try {
    cds->FindNearest({keyval});
    clearerror();
    (void)base_.found(cds, orderkey, true);
  } catch (const std::exception&) {
    seterror(13, "");
  }
}

bool TDBorder::findjobnum(jobnumber jobnum) {
  const answer a(*this);
  base_.looking();
  if (!lookupstart()) return false;
  return base_.found(cds, orderkey, locate("AutoJobnum", jobnumbertotext(jobnum), false));
}

// Searches the job number index only: when the index cannot be selected, the plain locate.
bool TDBorder::findjobnumbykey(jobnumber jobnum) {
  const answer a(*this);
  base_.looking();
  if (!lookupstart()) return false;
  const bool selected = SetIndex("AutoJobnum");
  bool onjobnum = false;
  if (selected) {
    for (const auto& d : cds->IndexDefs())
      if (d.Name == cds->IndexName() && uppertext(d.Fields) == "AUTOJOBNUM") onjobnum = true;
  }
  if (!onjobnum) return findjobnum(jobnum);
  try {
    if (cds->FindNearest({jobnumbertotext(jobnum)})) {
      clearerror();
      return base_.found(cds, orderkey, true);
    }
    seterror(6, "");
  } catch (const std::exception& e) {
    seterror(6, e.what());
  }
  return false;
}

// ---- Indexes and aggregates ------------------------------------------------------------------

bool TDBorder::AddIndex(const std::string& afieldname) {
  if (!cds) return false;
  if (afieldname.empty()) {
    cds->SetIndexName("");
    return false;
  }
  try {
    cds->RefreshIndexDefs();
    std::string name = MakeIndexname(afieldname);
    const auto defs = cds->IndexDefs();
    for (const auto& d : defs)
      if (d.Name == name || uppertext(d.Fields) == uppertext(afieldname)) {
        cds->SetIndexName(d.Name);
        return true;
      }
    cds->AddIndex(name, afieldname);
    return cds->IndexDefs().size() > defs.size();
  } catch (const std::exception& e) {
    log(std::string("AddIndex:") + e.what());
    return false;
  }
}

bool TDBorder::SetIndex(const std::string& afieldname) {
  if (!cds) return false;
  LastIndex = cds->IndexName();
  return AddIndex(afieldname);
}

void TDBorder::ClearIndex() {
  if (cds) cds->SetIndexName(LastIndex);
  LastIndex.clear();
}

void TDBorder::MakeAggregates() {
  if (!cds || cds->AggregateCount() > 0) return;
  cds->AddAggregate("MaxJobNumber", "Max(Autojobnum)");
  cds->AddAggregate("MinJobNumber", "Min(Autojobnum)");
}

void TDBorder::SetAggregates(bool b) {
  if (!cds) return;
  cds->SetAggregatesActive(b);
  for (int i = 0; i < cds->AggregateCount(); ++i) cds->SetAggregateActive(i, b);
}

std::int64_t TDBorder::maxvalue() const {
  if (!cds || cds->AggregateCount() < 2) return -1;
  try {
    const auto v = cds->AggregateValue(0);
    return v ? texttoint64(*v) : -1;
  } catch (...) {
    logcaughtexception("Orders maximum");
    return -1;
  }
}

std::int64_t TDBorder::minvalue() const {
  if (!cds || cds->AggregateCount() < 2) return -1;
  try {
    const auto v = cds->AggregateValue(1);
    return v ? texttoint64(*v) : -1;
  } catch (...) {
    logcaughtexception("Orders minimum");
    return -1;
  }
}

// ---- Writing ---------------------------------------------------------------------------------

void TDBorder::writerecord(Writer w, StringList* errlist) {
  const auto has = [this](const char* f) { return storefield(*cds, f) >= 0; };
  // A row loaded whole takes the store's rules against what it shows now.
  std::optional<tdborderrec> shown;
  if (w == Writer::Load) {
    shown.emplace();
    if (hasfield("OrderStatus")) shown->OrderStatus = texttoint(cds->AsText("OrderStatus"));
    if (hasfield("SupplierStatus")) shown->SupplierStatus = texttoint(cds->AsText("SupplierStatus"));
  }
  storefill(*cds, columnsof(w, orderrec, shown ? &*shown : nullptr, has, errlist));
}

storecolumns TDBorder::columnsof(Writer w, tdborderrec& r, const tdborderrec* read,
                                 const std::function<bool(const char*)>& has,
                                 StringList* errlist) const {
  storecolumns out;
  const bool insert = w == Writer::Insert;
  const bool rules = w != Writer::Read;
  const std::string now = nowstamp10();
  // Without has: every column of the orders but a cancellation column the list does not hold.
  const auto holds = [&](const char* f) {
    return has ? has(f) : !platform::sametext(f, "Cancelled") || storefield(*cds, f) >= 0;
  };
  auto put = [&](const char* f, std::string v, bool bytes = false, bool stamp = false) {
    if (!holds(f)) return;
    // A later value of a column takes the place of an earlier one.
    for (storecolumn& c : out)
      if (platform::sametext(c.name, f)) {
        c.value = std::move(v);
        return;
      }
    out.push_back({f, std::move(v), bytes, stamp});
  };
  auto puttext = [&](const char* f, const std::string& v) { put(f, v, UTFTable); };
  auto attribute = [&](char ch) {
    if (r.Attributes.find(ch) == std::string::npos) r.Attributes += ch;
  };
  if (!r.ScrapDate.empty() && r.OrderStatus != 13 && !r.Version.empty())
    r.Cancelleddate = r.ScrapDate;
  if (!insert) put("AutoJobnum", jobnumbertotext(r.AutoJobnum));
  put("OrderID", r.OrderId);
  put("AccountNo", r.Accountno);
  put("EnteredDate", r.EnteredDate);
  puttext("Reference", r.Reference);

  if (rules && !insert) {
    if (read && holds("LastActivity") && read->OrderStatus != r.OrderStatus) r.LastActivity = now;
    if (r.OrderStatus == 38) attribute('8');
    if (r.OrderStatus == 47 || r.OrderStatus == 4) attribute('9');
    if (w == Writer::Update && r.OrderStatus == 62) attribute('p');
  }
  if (rules && CheckReceived && r.OrderStatus < 99 && !r.ReceivedDate.empty())
    put("OrderStatus", "99");
  else
    put("OrderStatus", inttotext(r.OrderStatus));
  put("ReceivedDate", r.ReceivedDate);

  if (insert && errlist) {
    if (!holds("JobData") && !r.Job_Data.empty())
      errlist->Add("Error Job data lost:" + jobnumbertotext(Nextjobno) + " " + r.Job_Data);
    if (!holds("TrackData") && !r.Track_Data.empty())
      errlist->Add("Error Track data lost:" + jobnumbertotext(Nextjobno) + " " + r.Track_Data);
  }
  puttext("JobData", r.Job_Data);
  puttext("TrackData", r.Track_Data);
  put("JobTray", r.JobTray);
  put("TargetDays", inttotext(r.TargetDays));
  if (insert && !holds("TotalPost") && r.Totalpost != 0) {
    r.Totallist += r.Totalpost;
    r.Totalcost += r.Totalpost;
    r.TotalNett += r.Totalpost;
  }
  put("TotalList", floatcolumn(r.Totallist));
  put("TotalNett", floatcolumn(r.TotalNett));
  put("TotalCost", floatcolumn(r.Totalcost));
  put("TotalPost", floatcolumn(r.Totalpost));
  put("Suppliercode", r.Suppliercode);
  put("SupplierStatus", inttotext(r.SupplierStatus));
  if (rules && !insert && read && holds("SupplierStatus") && read->SupplierStatus != r.SupplierStatus &&
      r.LastActivity.empty())
    r.LastActivity = now;
  if (rules && !insert) {
    const int s = r.OrderStatus;
    if (s == 34 || s == 35 || (s >= 51 && s <= 60) || s > 88) r.FrameStatus = false;
  }
  put("FrameStatus", r.FrameStatus ? "T" : "F");
  put("StockPicked", r.StockPicked ? "T" : "F");
  put("SupplierDelivery", r.SupplierDelivery);
  put("Attributes", r.Attributes);
  if (holds("Cancelled"))
    put("Cancelled", r.Cancelleddate);
  else if (r.OrderStatus == 13 && r.ReceivedDate.empty() && !r.Cancelleddate.empty())
    put("ReceivedDate", r.Cancelleddate);
  put("Version", r.Version);
  if (holds("Completed")) {
    if (r.CompletedDate.empty() && !r.ReceivedDate.empty())
      r.CompletedDate = r.ReceivedDate.substr(0, 10);
    put("Completed", r.CompletedDate);
  }
  if (holds("LastActivity")) {
    if (insert && r.LastActivity.empty()) r.LastActivity = now;
    // A change leaves an activity stamp alone that the record holds none of.
    if (insert || w == Writer::Load || !r.LastActivity.empty())
      put("LastActivity", r.LastActivity, false, true);
  }
  return out;
}

// The job number of the row being inserted; a number the column cannot hold (or none at
// all) fails the insert with error 4.
bool TDBorder::setautojobnum(StringList& errlist) {
  const jobnumber n = Nextjobno;
  std::string m;
  int narrow = 0;
  const bool fits = n > 0 && (Jobnum64 || narrowjobnumber(n, "orders", "AutoJobnum", narrow, m));
  if (!fits) {
    if (m.empty()) m = "Job number out of range:" + jobnumbertotext(n);
    errlist.Add(m);
    seterror(4, m);
    return false;
  }
  orderrec.AutoJobnum = n;
  cds->SetText("AutoJobnum", jobnumbertotext(n));
  return true;
}

std::string TDBorder::startrow() {
  try {
    if (cds->State() == platform::SqlDataSetState::Insert ||
        cds->State() == platform::SqlDataSetState::Edit)
      cds->Cancel();
    if (std::string why = readlistagain(sqlds, *cds, ownselection()); !why.empty()) return why;
    cds->Append();
    return {};
  } catch (const std::exception& e) {
    // Inside the insert's write unit a passing fault is the unit's to decide.
    if (passingfault(e)) throw;
    return e.what();
  }
}

void TDBorder::addrecord() {
  StringList errlist;
  addrecord(errlist);
}

// An insert applied at once (flushcount 0, nothing else pending) is one write unit with its
// counter step, as a client would run them: one transaction and one commit per order, the
// counter row locked until the row is stored. A deadlock, a lock wait or a lost session redoes
// the whole order (its number drawn again); after a lost COMMIT answer the server is asked by
// job number and order id before anything is reported. Inside a caller's transaction the
// insert is a unit under its own savepoint: a failure leaves nothing of the order there.
// An order the server refuses for good is cancelled and named; it never stays pending.
void TDBorder::addrecord(StringList& errlist) {
  const answer a(*this, "order " + orderrec.OrderId);
  base_.forget();
  if (a.refused()) {
    errlist.Add(perrmess);
    return;
  }
  clearerrorforchange();
  duplicatefound = false;
  duplicateprimary = false;
  duplicatecount = 0;
  if (!cds) {
    // The store was never bound to the orders (the data module is not open): said, not blank.
    seterror(10, "Order " + orderrec.OrderId + " not stored: the order store is not open");
    errlist.Add("10");
    return;
  }
  const std::string keptsql = sqlds ? sqlds->Lastsql : std::string();
  platform::SqlConnection* connection = cds->Connection();
  // The order as the program entered it: an order not stored leaves the record so, with no job
  // number but one the program asked to keep (never the number of the order stored before it).
  tdborderrec entered = orderrec;
  if (!KeepJobNo) entered.AutoJobnum = 0;
  listplace kept;
  std::string why;
  const std::optional<tdborderrec> earlier = unknownorder_;
  bool stored = false;
  if (!settleunknown(&stored)) {
    // An earlier order's outcome is still not known: nothing goes in before it is settled.
    why = Lasterror;
  } else if (stored && earlier->OrderId == orderrec.OrderId) {
    // The same order entered again, stored though the answer to its COMMIT was lost: it is
    // changed, never added twice.
    orderrec.AutoJobnum = earlier->AutoJobnum;
    KeepJobNo = false;
    updaterecord();
    return;
  } else {
    // The columns the order is given a value in, against those an empty order writes.
    const auto every = [](const char*) { return true; };
    tdborderrec given = orderrec, none;
    why = ordersfornew(kept, columnsof(Writer::Insert, given, nullptr, every, nullptr),
                       columnsof(Writer::Insert, none, nullptr, every, nullptr));
  }
  const int heldbefore = why.empty() ? cds->ChangeCount() : 0;
  if (!why.empty()) {
    const std::string m = "Order " + orderrec.OrderId + " not stored: " + why;
    errlist.Add(m);
    seterror(4, m);
    for (int i = 0; i < errlist.Count(); ++i) log(errlist[i]);
    errlist.Clear();
    orderrec = entered;
    putbackselection(keptsql, kept);
    return;
  }
  // Nothing is held inside the program's unit: there the count acts as 0.
  const bool ownunit = connection && (flushcount == 0 || connection->ProgramOwnsTransaction()) &&
                       !connection->TransactionLost() && cds->Active() &&
                       cds->ChangeCount() == 0 && !cds->ApplyUnsettled();
  if (!ownunit) {
    insertrow(errlist);
  } else {
    const tdborderrec saved = orderrec;
    const bool keep = KeepJobNo;
    const int step = QZRDataModule ? QZRDataModule->NextNuminc : 1;
    bool refusing = false;
    tdborderrec attempted;  // the order as the last attempt wrote it
    db::writeunit unit;
    unit.name = "orders";
    unit.reconnect = [connection](std::string& why) { return reconnectstore(*connection, why); };
    unit.stored = [this](platform::SqlConnection& c) -> std::optional<bool> {
      return storedonserver(c, orderrec.AutoJobnum, orderrec.OrderId);
    };
    unit.undo = [&] {
      // The row of the attempt leaves the data set: still pending, or applied in the
      // transaction that went (the rows are read again then).
      try {
        if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
        if (cds->ChangeCount() > 0) cds->CancelUpdates();
        if (appliedinunit_ && !refusing && connection->Connected() &&
            !connection->TransactionLost())
          cds->Refresh();
      } catch (const std::exception& e) {
        log(std::string("Insert undo:") + e.what());
      }
      appliedinunit_ = false;
      if (refusing) return;
      orderrec = saved;
      KeepJobNo = keep;
      duplicatefound = duplicateprimary = false;
      duplicatecount = 0;
      if (QZRDataModule) QZRDataModule->NextNuminc = step;
    };
    unit.body = [&](db::writeattempt& a) {
      clearerror();
      refusing = false;
      appliedinunit_ = false;
      if (a.attempt() > 0) errlist.Add("Insert redone, attempt " + inttotext(a.attempt() + 1));
      a.begin();
      inunit_ = true;
      struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
      } leave{inunit_};
      insertrow(errlist);
      if (!ownpp()) {
        refusing = true;
        throw db::writerefusal(perrmess);
      }
      attempted = orderrec;
      a.commit();
    };
    const storeanswer r = readwrite(db::runwriteunit(*connection, unit));
    switch (r.state) {
      case storestate::stored:
        clearerror();
        break;
      case storestate::notknown: {
        // Kept until the server answers; the message names the order and its number.
        unknownorder_ = attempted;
        unknownunit_.reset();
        unknownchanged_ = false;
        const std::string m = "Order " + attempted.OrderId + " (job " +
                              jobnumbertotext(attempted.AutoJobnum) + ") " + db::WriteNotKnown +
                              ": " + r.reason;
        errlist.Add(m);
        reporterror(m);
        seterror(4, m);
        break;
      }
      case storestate::notstored:
        // A refusal the body named has answered already; any other failure is answered here.
        if (ownpp()) {
          const std::string m = "Order not stored: " + orderrec.OrderId + ": " + r.reason;
          errlist.Add(m);
          reporterror(m);
          seterror(4, m);
        }
        break;
    }
    for (int i = 0; i < errlist.Count(); ++i) log(errlist[i]);
    errlist.Clear();
  }
  // Not stored and not held either: the record is the order as entered, never the number of
  // an attempt (another order's, when the counter had handed it out twice).
  if (!ownpp() && (!cds->Active() || cds->ChangeCount() <= heldbefore)) orderrec = entered;
  // Stored (or held): a change of the order made next counts only what the program changes
  // afterwards, wherever the list stands.
  if (ownpp()) takenorder(orderrec);
  // Written into the program's unit: whether it is stored is known when that unit ends.
  if (ownpp() && connection && cds->ChangeCount() <= heldbefore) {
    if (std::shared_ptr<platform::SqlTransactionTicket> unit = connection->Transaction()) {
      unknownorder_ = orderrec;
      unknownunit_ = std::move(unit);
      unknownchanged_ = false;
    }
  }
  if (QZRDataModule) QZRDataModule->NextNuminc = 1;
  putbackselection(keptsql, kept);
}

// A new order goes into the orders table, whatever the order list was last given: the list takes
// it among its rows when it holds the orders' own rows with every column the order is given a
// value in (decided now, from the columns the list holds: another workstation may have added
// columns to the orders since the list was read); any other (a lookup of some columns, a list
// read before the orders gained a column the order sets, another table) is replaced for the
// order by an empty selection of the orders, and the program's selection is given back
// afterwards (putbackselection). Empty, or the reason the orders cannot be opened.
std::string TDBorder::ordersfornew(listplace& kept, const storecolumns& record,
                                   const storecolumns& empty) {
  std::string why;
  if (orderlist(why) == orderrows::own) {
    const std::vector<std::string> lacks = storelacks(*cds, record, empty);
    if (lacks.empty()) return {};
    why = "the order list does not hold " + storenames(lacks) +
          (sqlds ? " (" + sqlds->Lastsql + ")" : std::string());
  }
  if (!sqlds) return "the order list holds no selection of the orders";
  const std::string was = sqlds->Lastsql;
  try {
    // The row the program stands on, to give the selection back on it.
    kept.recno = cds->Active() ? cds->RecNo() : 0;
    if (kept.recno > 0 && hasfield("OrderID")) kept.id = cds->AsText("OrderID");
  } catch (const std::exception& e) {
    log(std::string("The order list's row is not kept: ") + e.what());
  }
  try {
    sqlds->closecds(*cds);
    sqlds->setsql(ownselection());
    if (!sqlds->opencds(*cds)) return "the orders cannot be opened: " + sqlds->opencdserror;
  } catch (const std::exception& e) {
    return std::string("the orders cannot be opened: ") + e.what();
  }
  log("Orders opened for a new order in place of: " + was + " (" + why + ")");
  return {};
}

TDBorder::orderrows TDBorder::orderlist(std::string& why) const {
  std::string bare;
  for (const char ch : orderstable())
    if (ch != '`') bare += ch;
  platform::SqlConnection* c = cds->Connection();
  const std::string held = sqlds ? " (" + sqlds->Lastsql + ")" : std::string();
  // Rows of the orders, each with the columns that name an order.
  bool oftheorders = cds->Active() && c && cds->CanModify() &&
                     cds->UpdateTableSql() ==
                         platform::sql::ident(c->CurrentDatabase()) + "." + platform::sql::ident(bare);
  for (const char* f : {"AutoJobnum", "OrderID", "AccountNo", "Reference", "OrderStatus", "EnteredDate"})
    oftheorders = oftheorders && hasfield(f);
  if (!oftheorders) {
    why = "the order list holds no whole rows of the orders" + held;
    return orderrows::other;
  }
  // Each column read under its own name from the orders table, and nothing else (a join, a
  // computed column, a column read twice or under another name).
  for (int i = 0; i < cds->FieldCount(); ++i)
    if (storefield(*cds, cds->Field(i).Name) != i) {
      why = "the order list holds other columns than those of the orders" + held;
      return orderrows::mixed;
    }
  return orderrows::own;
}

// The program's selection of the order list is given back when the order took another.
void TDBorder::putbackselection(const std::string& keptsql, const listplace& kept) {
  if (sqlds && sqlds->Lastsql != keptsql) {
    log("SQL difference:" + sqlds->Lastsql + "   " + keptsql);
    if (QZRDataModule) QZRDataModule->RunSQLRequest(keptsql);
    // On the row it stood on: by its order id (the orders' key), else by its place.
    if (kept.recno <= 0 || !cds->Active()) return;
    try {
      if (kept.id.empty() || !cds->Locate("OrderID", {kept.id}, false, false))
        cds->SetRecNo(kept.recno);
    } catch (const std::exception& e) {
      log(std::string("The order list's row is not found again: ") + e.what());
    }
  }
}

// Opens the row, draws the number, fills and posts the row and applies it (at once with
// flushcount 0, or when the transaction it is made in cannot be marked); a duplicate job number
// draws another. Inside the insert's write unit a lost session, a
// deadlock or a lock wait is raised to the unit; everything else is this order's error.
void TDBorder::insertrow(StringList& errlist) {
  int tries = 0;
  auto flushlog = [&] {
    for (int i = 0; i < errlist.Count(); ++i) log(errlist[i]);
    errlist.Clear();
  };
  if (const std::string why = startrow(); !why.empty()) {
    // No row opens (the end of a transaction that changed the orders is not known yet, say):
    // the order is refused with the reason before a number is drawn for it.
    KeepJobNo = false;
    const std::string m = "Order " + orderrec.OrderId + " not stored: " + why;
    errlist.Add(m);
    seterror(4, m);
    flushlog();
    return;
  }
  if (KeepJobNo && orderrec.AutoJobnum > 0) {
    errlist.Add("Retain Job No:" + jobnumbertotext(orderrec.AutoJobnum) + " " + orderrec.Accountno +
                " " + orderrec.Reference);
    Nextjobno = orderrec.AutoJobnum;
  } else {
    Nextjobno = QZRDataModule ? QZRDataModule->findnextautonum(orderrec.Accountno,
                                                               orderrec.Reference, false)
                              : 0;
    errlist.Add("Job:" + jobnumbertotext(Nextjobno));
    if (QZRDataModule && !QZRDataModule->Autonumdrawn) {
      raisepassingdraw();
      // The counter could not be read: an order is never stored under a made-up number.
      KeepJobNo = false;
      const std::string m = "No job number could be drawn for " + orderrec.OrderId +
                            ": the counter could not be read";
      errlist.Add(m);
      seterror(4, m);
      cds->Cancel();
      flushlog();
      return;
    }
  }
  KeepJobNo = false;
  if (!setautojobnum(errlist)) {
    cds->Cancel();
    flushlog();
    return;
  }
  try {
    writerecord(Writer::Insert, &errlist);
  } catch (const std::exception& e) {
    // A value the row cannot take (longer than its column, a character the database cannot
    // hold): the order is refused with the reason and the data set stays as it was.
    const std::string m = e.what();
    errlist.Add("Error:" + m);
    seterror(4, m);
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
    flushlog();
    return;
  }
  ++Nextjobno;
  bool posted = true;
  int rounds = 0;
  do {
    posted = true;
    try {
      cds->Post();
      if ((flushcount == 0 || cds->WriteDue()) && !applyinsert()) errlist.Add("Insert not written: " + Lasterror);
      if (duplicatefound) duplicaterecovery(errlist, posted);
    } catch (const std::exception& e) {
      if (passingfault(e)) {
        flushlog();
        throw;
      }
      const std::string m = e.what();
      if (m == "Key violation." && AutoJobnumisunique && ++tries < 3) {
        duplicatefound = true;
        duplicaterecovery(errlist, posted);
      } else {
        log("Error:" + m + "   " + (cds->Active() ? "TRUE" : "FALSE"));
        seterror(4, m);
        cds->Cancel();
        posted = true;
      }
    }
    if (!posted && (cds->State() != platform::SqlDataSetState::Insert || ++rounds > 1000)) {
      if (ownpp()) seterror(4, "Duplicate job numbers");
      if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
      posted = true;
    }
    flushlog();
  } while (!posted);
}

// Anything but a refusal for good met inside the insert's write unit (a lost session, a
// deadlock, a lock wait, a statement not run): the unit decides (it redoes the whole order, or
// fails it keeping nothing).
bool TDBorder::passingfault(const std::exception& e) const {
  if (!inunit_ || !cds || !cds->Connection()) return false;
  return db::writeoutcome(e) != platform::SqlOutcome::Refused;
}

void TDBorder::raisepassingdraw() const {
  if (!inunit_ || !QZRDataModule || QZRDataModule->Autonumdrawn) return;
  const db::writeresult& r = QZRDataModule->Autonumresult;
  if (!r.ok() && r.outcome != platform::SqlOutcome::Refused)
    throw platform::SqlError(r.message, r.outcome,
                             r.sqlerrno != 0 ? r.sqlerrno : platform::SqlErrServerLost, "HY000");
}

// Applies the posted row: through flush, or inside the insert's write unit straight on the
// data set, so that a passing fault reaches the unit.
bool TDBorder::applyinsert() {
  if (!inunit_) return flush();
  const trefusedchanges refused(*cds, refusedorder(*cds));
  int n = 0;
  try {
    n = cds->ApplyUpdates(-1);
  } catch (const std::exception& e) {
    if (passingfault(e)) throw;
    seterror(11, e.what());
    reporterror(std::string("dborder flush error:") + e.what());
    return false;
  }
  appliedinunit_ = true;
  if (n == 0) return true;
  const std::string& notstored = refused.text();
  reporterror("Apply update error:" + inttotext(n));
  if (!notstored.empty()) reporterror("Not stored: " + notstored);
  if (cds->State() == platform::SqlDataSetState::Edit) cds->Cancel();
  seterror(11, "Apply update error:" + inttotext(n) +
                   (notstored.empty() ? std::string() : " Not stored: " + notstored));
  return false;
}

// Whether the order with this job number and id is on the server; nullopt when it cannot
// tell.
std::optional<bool> TDBorder::storedonserver(platform::SqlConnection& c, jobnumber job,
                                             const std::string& orderid) {
  const auto r = c.Library().Query("SELECT COUNT(*) FROM `orders` WHERE `AutoJobnum` = " +
                         platform::sql::num(job) + " AND `OrderID` = " + platform::sql::str(c, orderid));
  if (!r.RowCount()) return std::nullopt;
  return r.Text(0, 0) != "0";
}

// An order whose outcome was not known is settled once the server answers: stored, it is
// logged as such; not stored, it is said (and the selection read again). False while the
// server cannot tell.
bool TDBorder::settleunknown(bool* stored) {
  if (cds && !base_.settle(*cds)) return false;
  if (unknownunit_) {
    // Added into the program's unit: while it stands nothing is to settle; ended as its answers
    // said, stored or not as they said; its end not known, the server is asked below, for an add
    // (stored asked) only: a change reaches the order's row by its key whatever the list shows.
    const std::optional<platform::SqlTransactionEnd> end = unknownunit_->End();
    if (!end || *end != platform::SqlTransactionEnd::Unknown || !stored) {
      if (end && *end != platform::SqlTransactionEnd::Unknown) {
        unknownorder_.reset();
        unknownunit_.reset();
      }
      return true;
    }
  }
  if (!unknownorder_) return true;
  platform::SqlConnection* c = cds ? cds->Connection() : nullptr;
  if (!c) return false;
  // The query may first have the list write what it holds (a unit of the program begins with it),
  // which settles through here: what this call asks is its own copy.
  const tdborderrec asked = *unknownorder_;
  std::optional<bool> onserver;
  try {
    if (!c->InTransaction() && !c->TransactionLost() && !c->Connected()) c->Reconnect();
    onserver = storedonserver(*c, asked.AutoJobnum, asked.OrderId);
  } catch (const std::exception& e) {
    reporterror("Order " + asked.OrderId + " " + db::WriteNotKnown + ": " + e.what());
    return false;
  }
  if (!onserver) return false;
  if (stored) *stored = *onserver;
  if (!unknownorder_ || unknownorder_->OrderId != asked.OrderId || unknownorder_->AutoJobnum != asked.AutoJobnum)
    return true;  // settled meanwhile, and told
  const std::string id =
      unknownorder_->OrderId + " (job " + jobnumbertotext(unknownorder_->AutoJobnum) + ")";
  if (*onserver) {
    // Stored as the store took it (or as a change of it since left it): an add or a change made
    // again changes that row.
    reporterror("Order " + id + " is stored; the answer to its COMMIT was lost");
    if (!unknownchanged_) takenorder(*unknownorder_);
  } else {
    reporterror("Order " + id + " was not stored: enter it again");
    try {
      if (cds->Active() && cds->ChangeCount() == 0) cds->Refresh();
    } catch (const std::exception& e) {
      log(std::string("Refresh:") + e.what());
    }
  }
  unknownorder_.reset();
  unknownunit_.reset();
  return true;
}

const tdborderrec* TDBorder::notknownorder() const {
  if (!unknownorder_) return nullptr;
  if (!unknownunit_) return &*unknownorder_;
  const std::optional<platform::SqlTransactionEnd> end = unknownunit_->End();
  return end && *end == platform::SqlTransactionEnd::Unknown ? &*unknownorder_ : nullptr;
}

void TDBorder::duplicaterecovery(StringList& errlist, bool& posted) {
  TQZRDataModule* dm = QZRDataModule;
  try {
    errlist.Add("Duplicate found");
    if (duplicateprimary || !dm) return;
    posted = false;
    (void)startrow();
    clearerror();
    dm->NextNuminc = duplicatestep(duplicatecount);
    errlist.Add(padint6(duplicatecount) + padint6(dm->NextNuminc));
    if (duplicatecount == 2) {
      const tdborderrec copy = dm->DBOrder ? dm->DBOrder->orderrec : orderrec;
      Nextjobno = dm->findnextautonum(orderrec.Accountno, orderrec.Reference, true);
      posted = false;
      (void)startrow();
      clearerror();
      if (dm->DBOrder) dm->DBOrder->orderrec = copy;
    } else {
      Nextjobno = dm->findnextautonum(orderrec.Accountno, orderrec.Reference, false);
    }
    errlist.Add("Nexjobno=" + jobnumbertotext(Nextjobno));
    if (!dm->Autonumdrawn) {
      raisepassingdraw();
      const std::string m = "No job number could be drawn for " + orderrec.OrderId +
                            ": the counter could not be read";
      errlist.Add(m);
      seterror(4, m);
      cds->Cancel();
      posted = true;
      return;
    }
    if (!setautojobnum(errlist)) {
      cds->Cancel();
      posted = true;
      return;
    }
    errlist.Add("Repeat:" + jobnumbertotext(Nextjobno));
    duplicatefound = false;
    duplicateprimary = false;
    writerecord(Writer::Insert, &errlist);
  } catch (const std::exception& e) {
    if (passingfault(e)) throw;
    errlist.Add(std::string("Handle duplicate:") + e.what());
    duplicatefound = false;
    duplicateprimary = false;
    // A row only partly written is never posted.
    if (!posted) {
      seterror(4, e.what());
      if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
      posted = true;
    }
  }
}

int TDBorder::duplicatestep(int duplicatecount) {
  int step = 1;
  for (int limit = 10; limit <= 80 && duplicatecount > limit; limit += 10) step *= 2;
  return step;
}

void TDBorder::updaterecord() {
  const answer a(*this, "order " + orderrec.OrderId);
  if (a.refused()) return;
  ResumeConnection();
  if (!cds) {
    seterror(10, "");
    return;
  }
  clearerrorforchange();
  const std::string order = "Order " + orderrec.OrderId + " (job " + orderrec.getjobnum() + ")";
  auto refuse = [this, &order](const std::string& why) {
    reporterror(order + " not stored: " + why);
    seterror(5, order + " not stored: " + why);
  };
  // A change of an order goes to its row among the orders, never to another table's row.
  std::string why;
  if (!cds->Active() || orderlist(why) == orderrows::other) return refuse(cds->Active() ? why : rowgone(sqlds));
  // A 32-bit column cannot take a wider number: refused here, the server would cut it.
  int narrow = 0;
  std::string toowide;
  if (!Jobnum64 && !narrowjobnumber(orderrec.AutoJobnum, "orders", "AutoJobnum", narrow, toowide)) {
    reporterror(toowide);
    seterror(5, toowide);
    return;
  }
  try {
    // The order's own row, wherever the list stands: in the list, else on the server.
    const storekey key{orderrec.getjobnum(), orderrec.OrderId};
    const auto rows = base_.rowof(cds, flushcount, orderkey, key, orderstable(), why, false);
    if (!rows) return refuse(why);
    // What the program changed: the record against what the store last handed it or took of
    // the row, each as the columns of the orders (every column the record reads, held by the list
    // or not; the cancellation date where the list holds no cancellation column goes into the
    // received date, as it is read back).
    tdborderrec changed = orderrec, held = orderrec;
    const std::optional<storecolumns> base =
        base_.of(cds->Connection(), key, columnsof(Writer::Read, held, nullptr, {}, nullptr), [this] {
          tdborderrec read;
          bool listnull = false;
          if (const std::string unread = readrow(read, listnull); !unread.empty())
            throw std::runtime_error("its row was not read whole from the server (" + unread +
                                     "), so what the change sets of the columns the order list lacks is not known");
          return columnsof(Writer::Read, read, nullptr, {}, nullptr);
        }, why);
    if (!base) return refuse(why);
    tdborderrec read;
    for (const storecolumn& c : *base) {
      if (platform::sametext(c.name, "OrderStatus")) read.OrderStatus = texttoint(c.value);
      if (platform::sametext(c.name, "SupplierStatus")) read.SupplierStatus = texttoint(c.value);
    }
    const storecolumns record = columnsof(Writer::Update, changed, &read, {}, nullptr);
    if (const std::vector<std::string> lacks = storelacks(*cds, record, *base); !lacks.empty())
      return refuse("the order list does not hold " + storenames(lacks) + ", which the change sets" +
                    (sqlds ? " (" + sqlds->Lastsql + ")" : ""));
    orderrec = changed;
    const bool atonce = flushcount == 0 && !cds->Holds();
    storeedit(*cds, record, *base);
    cds->Post();
    if ((flushcount == 0 || cds->WriteDue()) && !flush(atonce))
      reporterror("Update not written " + orderrec.OrderId);
    else {
      base_.note(*cds, key, [record] { return record; }, false);
      if (unknownorder_ && unknownorder_->OrderId == orderrec.OrderId &&
          unknownorder_->AutoJobnum == orderrec.AutoJobnum)
        unknownchanged_ = true;
    }
  } catch (const std::exception& e) {
    const std::string m = e.what();
    reporterror("Error:" + m + "  " + "0");
    if (cds->State() != platform::SqlDataSetState::Browse) cds->Cancel();
    seterror(5, m);
    // A lost session: the order list is read again on a new one when that loses nothing. Never
    // while the list holds changes not written yet or the end of a transaction that made some
    // still to be read (the next flush makes the session again and writes or settles them),
    // nor inside the caller's lost transaction (nothing is read before the caller ends it); and
    // the list is closed only once a session is back, so a failed reconnection leaves it as it
    // was.
    platform::SqlConnection* c = cds->Connection();
    if (islostconnection(e, c) && sqlds && c && !c->TransactionLost() &&
        cds->ChangeCount() == 0 && !cds->ApplyUnsettled() &&
        sqlds->resetconnection()) {
      sqlds->closecds(*cds);
      (void)sqlds->opencds(*cds);
    }
  }
}

void TDBorder::loadfields(int& /*debugcode*/) {
  if (!cds) {
    seterror(10, "");
    return;
  }
  writerecord(Writer::Load, nullptr);
}

void TDBorder::deleterecord() {
  const answer a(*this, "order " + orderrec.OrderId);
  if (a.refused()) return;
  if (!cds) {
    seterror(10, "");
    return;
  }
  clearerrorforchange();
  const std::string order = "Order " + orderrec.OrderId + " (job " + orderrec.getjobnum() + ")";
  auto refuse = [this, &order](const std::string& why) {
    reporterror(order + " not deleted: " + why);
    seterror(9, order + " not deleted: " + why);
  };
  std::string why;
  if (!cds->Active() || orderlist(why) == orderrows::other) return refuse(cds->Active() ? why : rowgone(sqlds));
  try {
    // The row the last find found, else the order's own, wherever the list stands: in the list,
    // else on the server.
    const auto rows = base_.rowof(cds, flushcount, orderkey, {orderrec.getjobnum(), orderrec.OrderId},
                                  orderstable(), why, true);
    if (!rows) return refuse(why);
    const bool atonce = flushcount == 0 && !cds->Holds();
    cds->Delete();
    if ((flushcount == 0 || cds->WriteDue()) && !flush(atonce))
      reporterror("Delete not written");
  } catch (const std::exception& e) {
    seterror(9, e.what());
  }
}

// Applies the pending changes as one write unit (jobs/storeapply.h). A rejected change gives
// error 11 and false and stays pending; nothing held is dropped on a deadlock, a lock wait or a
// lost session (the unit reconnects and applies again; the changes wait for the next flush when
// it cannot), except the changes of a caller's transaction whose session was lost (never
// written outside it) and a change asked to be written at once (atonce: flushcount 0, nothing
// else held), cancelled when not stored. An order whose outcome was not known is settled first.
bool TDBorder::flush(bool atonce) {
  if (!cds || !cds->Active()) return true;
  if (!settleunknown()) {
    seterror(11, Lasterror);
    return false;
  }
  // A data set that cannot be written loses nothing while nothing waits.
  if (!cds->CanModify() && cds->ChangeCount() > 0) {
    reporterror("Cannot modify");
    seterror(11, "Cannot modify");
    return false;
  }
  if (!((sqlds && sqlds->IsZeos()) || unapplied_ || cds->FlushDue(flushcount))) return true;
  if (cds->ChangeCount() == 0 && !cds->ApplyUnsettled()) {
    unapplied_ = false;
    return true;
  }
  // The orders whose change the server refused, named in the error.
  const trefusedchanges refused(*cds, refusedorder(*cds));
  const std::string& notstored = refused.text();
  const storeanswer s = readapply(applystorechanges(*cds, "orders", atonce), "dborder", notstored);
  // Kept (with the marker of an unanswered COMMIT), the next flush writes or settles them; asked
  // at once, let go, and the store's next call asks the server by their marker.
  base_.wrote(s, *cds);
  if (s.stored()) {
    unapplied_ = false;
    return true;
  }
  seterror(11, s.reason);
  reporterror(s.reason);
  if (s.lost) fgoneaway = true;
  unapplied_ = s.kept;
  if (s.refused > 0) {
    // Refused by name and cancelled; the rest is written. Flushed for another call, the names
    // are told by the store's next call too (that call's caller may not read this one's error).
    // Inside an answer of the store, that answer fails naming them; a flush made outside the
    // store's calls (the program's read of the list, its unit beginning) leaves them to the
    // store's next change, which answers them as a failure.
    if (answers_ > 0)
      notice_ += (notice_.empty() ? "" : "; ") + s.reason;
    else if (forother_)
      untold_ += (untold_.empty() ? "" : "; ") + s.reason;
    try {
      if (cds->State() == platform::SqlDataSetState::Edit) cds->Cancel();
    } catch (const std::exception& e) {
      log(std::string("Cancel:") + e.what());
    }
  } else if (s.cancelled > 0 && !s.withinunit) {
    // Nothing is held inside the program's unit, nor a change asked at once: it went with the
    // failure, and the row shows again what the server holds.
    reporterror("Order changes not written are cancelled (" + inttotext(s.cancelled) + "): " + s.reason);
  }
  return false;
}

void TDBorder::takenorder(const tdborderrec& written) {
  if (cds) base_.note(*cds, {written.getjobnum(), written.OrderId}, [this, written] {
    tdborderrec r = written;
    return columnsof(Writer::Read, r, nullptr, {}, nullptr);
  }, false);
}

bool TDBorder::forceflush() {
  flushcount = 0;
  return flush();
}
