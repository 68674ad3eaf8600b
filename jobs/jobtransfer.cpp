// Job transfer files: one order with its job row as a block of lines, written from the current
// records and read back into them, or imported into the database from a file.
//
// The block: "<NEWJOB>", the job number, order id, account, reference, order status, entered
// date, received date and tray; the job data, tracking data, price data and comment texts, each
// followed by the separator line "-)(-"; then fifteen tail lines: target days, list, nett and
// cost totals (two decimals), supplier code, supplier status, SF data, frame status and stock
// picked ("TRUE"/"FALSE"), supplier delivery, attributes, version, completed date, last
// activity and cancelled date.
//
// Job numbers are 64-bit; a block whose job number is not a number is skipped with an error
// line. Import files are read from local files only: a web address is refused.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <vector>

#include "base/jobnumber.h"
#include "base/qzrconvert.h"
#include "base/qzrfiles.h"
#include "base/qzrstrings.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/refusedchanges.h"
#include "jobs/storeapply.h"
#include "platform/sqloutcome.h"
#include "platform/sqlhelpers.h"
#include "platform/system.h"
#include "platform/textcodec.h"

namespace {

constexpr const char* newjob = "<NEWJOB>";
constexpr const char* separator = "-)(-";

const char* truefalse(bool b) { return b ? "TRUE" : "FALSE"; }

// A line of the list; past the end an empty text.
std::string lineat(const StringList& list, int i) { return i >= 0 && i < list.Count() ? list[i] : std::string(); }

// One text block from pos up to its separator (which is passed); each line ends with CR LF.
std::string readblock(const StringList& list, int& pos) {
  std::string text;
  while (pos < list.Count() && list[pos] != separator) text += list[pos++] + "\r\n";
  ++pos;
  return text;
}

std::vector<std::string> splitat(const std::string& text, char c) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const auto p = text.find(c, start);
    out.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

// The texts of one import block after its head lines: the four text blocks and the tail lines.
struct timportblock {
  std::string jobdata, trackdata, pricedata, commentdata;
  std::vector<std::string> tail;
  std::string t(std::size_t k) const { return k < tail.size() ? tail[k] : std::string(); }
};

timportblock readimportblock(const StringList& lines, int at) {
  timportblock b;
  int pos = at + 9;
  b.jobdata = readblock(lines, pos);
  b.trackdata = readblock(lines, pos);
  b.pricedata = readblock(lines, pos);
  b.commentdata = readblock(lines, pos);
  while (pos < lines.Count() && lines[pos] != newjob && lines[pos] != separator) b.tail.push_back(lines[pos++]);
  return b;
}

}  // namespace

tjobtransfertotals jobtransfertotals(const std::string& pricedata) {
  tjobtransfertotals t;
  for (const std::string& entry : splitat(pricedata, '|')) {
    const std::vector<std::string> f = splitat(entry, ':');
    if (f.size() < 2) continue;
    auto field = [&](std::size_t i) { return i < f.size() ? f[i] : std::string(); };
    const int quantity = std::abs(texttoint(field(2)));
    const double price = texttofloat(field(3));
    const double nett = texttofloat(field(5));
    const double cost = texttofloat(field(8));
    std::string kind = field(7);
    if (kind.empty() && uppertext(field(1)).find("POST") != std::string::npos) kind = "P";
    t.list += quantity * price;
    t.nett += nett;
    if (kind == "P")
      t.post += nett;
    else
      t.cost += cost;
  }
  if (t.nett < 0 && t.list > 0) t.list = -t.list;
  return t;
}

namespace {

// The order's head from the block's head lines.
void fillorderhead(tdborderrec& o, const StringList& lines, int at, jobnumber number) {
  o.setjobnum(jobnumbertotext(number));
  o.OrderId = lineat(lines, at + 2);
  o.Accountno = lineat(lines, at + 3);
  o.Reference = lineat(lines, at + 4);
  o.OrderStatus = texttoint(lineat(lines, at + 5));
  o.EnteredDate = lineat(lines, at + 6);
  o.ReceivedDate = lineat(lines, at + 7);
  o.JobTray = lineat(lines, at + 8);
}

void filljobrow(tdbjobsrec& j, const tdborderrec& o, const timportblock& b) {
  j.AutoJobnum = o.AutoJobnum;
  j.OrderId = o.OrderId;
  j.JobData = b.jobdata;
  j.TrackData = b.trackdata;
  j.PriceData = b.pricedata;
  j.CommentData = b.commentdata;
  j.SFData = b.t(6);
}

// The order: totals from the price data, the rest from the tail.
void fillordertail(tdborderrec& o, const timportblock& b) {
  const tjobtransfertotals totals = jobtransfertotals(b.pricedata);
  o.Totallist = totals.list;
  o.TotalNett = totals.nett;
  o.Totalcost = totals.cost;
  o.Totalpost = totals.post;
  o.TargetDays = texttoint(b.t(0));
  o.Suppliercode = b.t(4);
  o.SupplierStatus = texttoint(b.t(5));
  o.SupplierDelivery = b.t(9);
  o.Attributes = b.t(10);
  o.Version = b.t(11);
  o.FrameStatus = uppertext(b.t(7)) == "TRUE" || b.t(7) == "1";
  o.StockPicked = uppertext(b.t(8)) == "TRUE" || b.t(8) == "1";
}

}  // namespace

void TQZRDataModule::Addcurrentjobtojoblist(StringList& joblist) {
  if (!DBOrder || !DBJobs) return;
  const tdborderrec& o = DBOrder->orderrec;
  const tdbjobsrec& j = DBJobs->jobsrec;
  joblist.Add(newjob);
  joblist.Add(jobnumbertotext(o.AutoJobnum));
  joblist.Add(o.OrderId);
  joblist.Add(o.Accountno);
  joblist.Add(o.Reference);
  joblist.Add(inttotext(o.OrderStatus));
  joblist.Add(o.EnteredDate);
  joblist.Add(o.ReceivedDate);
  joblist.Add(o.JobTray);
  for (const std::string* text : {&j.JobData, &j.TrackData, &j.PriceData, &j.CommentData}) {
    joblist.Add(*text);
    joblist.Add(separator);
  }
  joblist.Add(inttotext(o.TargetDays));
  joblist.Add(floattotext(o.Totallist));
  joblist.Add(floattotext(o.TotalNett));
  joblist.Add(floattotext(o.Totalcost));
  joblist.Add(o.Suppliercode);
  joblist.Add(inttotext(o.SupplierStatus));
  joblist.Add(j.SFData);
  joblist.Add(truefalse(o.FrameStatus));
  joblist.Add(truefalse(o.StockPicked));
  joblist.Add(o.SupplierDelivery);
  joblist.Add(o.Attributes);
  joblist.Add(o.Version);
  joblist.Add(o.CompletedDate);
  joblist.Add(o.LastActivity);
  joblist.Add(o.Cancelleddate);
}

void TQZRDataModule::ReadImportfile(StringList& joblist) {
  if (!DBOrder || !DBJobs) return;
  tdborderrec& o = DBOrder->orderrec;
  tdbjobsrec& j = DBJobs->jobsrec;
  // A list given as texts of several lines reads as its lines.
  StringList lines;
  lines.SetText(joblist.Text());
  int pos = 0;
  while (pos < lines.Count()) {
    if (lines[pos] == newjob) {
      jobnumber number = 0;
      if (!parsejobnumber(lineat(lines, pos + 1), number)) {
        reporterror("Import: block skipped, job number not a number:" + lineat(lines, pos + 1));
        ++pos;
        while (pos < lines.Count() && lines[pos] != newjob) ++pos;
        continue;
      }
      o.AutoJobnum = number;
      o.OrderId = lineat(lines, pos + 2);
      o.Accountno = lineat(lines, pos + 3);
      o.Reference = lineat(lines, pos + 4);
      o.OrderStatus = texttoint(lineat(lines, pos + 5));
      o.EnteredDate = lineat(lines, pos + 6);
      o.ReceivedDate = lineat(lines, pos + 7);
      o.JobTray = lineat(lines, pos + 8);
      pos += 8;
    }
    DBJobs->cleardbjobs();
    ++pos;
    j.JobData = readblock(lines, pos);
    j.TrackData = readblock(lines, pos);
    j.PriceData = readblock(lines, pos);
    j.CommentData = readblock(lines, pos);
    j.AutoJobnum = o.AutoJobnum;
    j.OrderId = o.OrderId;
    o.TargetDays = texttoint(lineat(lines, pos));
    o.Totallist = texttofloat(lineat(lines, pos + 1));
    o.TotalNett = texttofloat(lineat(lines, pos + 2));
    o.Totalcost = texttofloat(lineat(lines, pos + 3));
    o.Suppliercode = lineat(lines, pos + 4);
    o.SupplierStatus = texttoint(lineat(lines, pos + 5));
    j.SFData = lineat(lines, pos + 6);
    o.FrameStatus = lineat(lines, pos + 7).substr(0, 1) == "T";
    o.StockPicked = lineat(lines, pos + 8).substr(0, 1) == "T";
    o.SupplierDelivery = lineat(lines, pos + 9);
    o.Attributes = lineat(lines, pos + 10);
    o.Version = lineat(lines, pos + 11);
    o.CompletedDate = lineat(lines, pos + 12);
    o.LastActivity = lineat(lines, pos + 13);
    o.Cancelleddate = lineat(lines, pos + 14);
    pos += 15;
  }
}

bool TQZRDataModule::ReadOrderIDsandJobsfromalist(StringList& olist, const std::string& userstr) {
  if (!DBOrder) return false;
  DBOrder->selectorderidsfromalist(olist, userstr);
  if (DBOrder->numberofrecords() == 0 || !DBJobs) return false;
  DBJobs->readjoborderidsfromalist(olist, userstr);
  return DBJobs->numberofrecords() > 0;
}

void TQZRDataModule::ReadfromImportfile(const std::string& Importfilename, bool allowupdate) {
  if (!DBOrder || !DBJobs) {
    reporterror("Import needs the jobs table:" + Importfilename);
    return;
  }
  StringList lines;
  if (isdownloadaddress(Importfilename)) {
    reporterror("Import refused, only local files are read:" + Importfilename);
  } else if (platform::fileexists(Importfilename)) {
    try {
      lines.LoadFromFile(Importfilename);
    } catch (const std::exception& e) {
      reporterror("Import " + Importfilename + " not read:" + e.what());
      lines.Clear();
    }
  }
  StringList ids;
  for (int i = 0; i < lines.Count(); ++i)
    if (lines[i] == newjob) ids.Add(lineat(lines, i + 2));
  if (ids.Count() > 0) (void)ReadOrderIDsandJobsfromalist(ids, "Import");
  tdborderrec& o = DBOrder->orderrec;
  tdbjobsrec& j = DBJobs->jobsrec;
  // Each block is written at once (no batching): its order and its job row are one write unit,
  // stored together or neither, and a block that is not stored is named with the reason.
  platform::SqlConnection* connection =
      DBOrder->cds && DBJobs->cds ? DBOrder->cds->Connection() : nullptr;
  const bool together = connection && DBJobs->cds->Connection() == connection &&
                        DBOrder->flushcount == 0 && DBJobs->flushcount == 0;
  for (int i = 0; i < lines.Count(); ++i) {
    if (lines[i] != newjob) continue;
    jobnumber number = 0;
    if (!parsejobnumber(lineat(lines, i + 1), number)) {
      reporterror("Import: block skipped, job number not a number:" + lineat(lines, i + 1));
      continue;
    }
    if (together) {
      importblock(lines, i, allowupdate, ids, *connection);
      continue;
    }
    DBOrder->cleardborder();
    const std::string orderid = lineat(lines, i + 2);
    const bool found = DBOrder->findrecord(orderid);
    if (found) DBOrder->readrecord();
    fillorderhead(o, lines, i, number);
    DBOrder->KeepJobNo = true;
    DBJobs->cleardbjobs();
    const timportblock block = readimportblock(lines, i);
    // The job row.
    bool jobfound = DBJobs->findrecord(orderid);
    if (!jobfound) jobfound = DBJobs->readjobdataviaSQL(orderid) && DBJobs->findrecord(orderid);
    if (jobfound) DBJobs->readrecord();
    filljobrow(j, o, block);
    if (!jobfound)
      DBJobs->addrecord(o.AutoJobnum);
    else if (allowupdate)
      DBJobs->updaterecord();
    if (!DBJobs->flush()) reporterror("Import: job " + orderid + " not written " + DBJobs->ppreporterror);
    fillordertail(o, block);
    if (!found)
      DBOrder->addrecord();
    else if (allowupdate)
      DBOrder->updaterecord();
    DBOrder->KeepJobNo = false;
    if (!DBOrder->flush()) reporterror("Import: order " + orderid + " not written " + DBOrder->Lasterror);
  }
  DBOrder->flushcount = 0;
  if (!DBOrder->flush()) reporterror("Import: orders not written " + DBOrder->Lasterror);
}

// One block of an import file: the order and its job row written as one write unit
// (db/writeunit.h), in a transaction of its own or under the unit's savepoint inside the
// caller's. A job row or an order the server refuses, or that cannot be written now, leaves
// neither stored; the import names the order and the reason. A deadlock or a lost session
// redoes the block whole (the rows read again first).
void TQZRDataModule::importblock(const StringList& lines, int at, bool allowupdate,
                                 StringList& ids, platform::SqlConnection& c) {
  tdborderrec& o = DBOrder->orderrec;
  tdbjobsrec& j = DBJobs->jobsrec;
  const std::string orderid = lineat(lines, at + 2);
  jobnumber number = 0;
  (void)parsejobnumber(lineat(lines, at + 1), number);
  bool added = false;
  // What the block wrote leaves the data sets, which read the server's rows again.
  auto reread = [&] {
    try {
      if (DBJobs->cds->State() != platform::SqlDataSetState::Browse) DBJobs->cds->Cancel();
      if (DBOrder->cds->State() != platform::SqlDataSetState::Browse) DBOrder->cds->Cancel();
      DBJobs->cds->CancelUpdates();
      DBOrder->cds->CancelUpdates();
      if (c.Connected() && !c.TransactionLost()) (void)ReadOrderIDsandJobsfromalist(ids, "Import");
    } catch (const std::exception& e) {
      reporterror("Import: order " + orderid + " rows not read again: " + e.what());
    }
  };
  // A writer inside the block failed: the block fails with the reason; when the transaction
  // went with it, so that the unit redoes the block.
  auto failed = [&](const std::string& what) {
    if (c.TransactionLost() || !c.Connected()) {
      const platform::SqlError gone =
          c.TransactionLost() ? c.TransactionLostError()
                              : platform::SqlError(what, platform::SqlOutcome::Lost,
                                                   platform::SqlErrServerLost, "HY000");
      throw gone.Retold(what + ": " + gone.what());
    }
    throw db::writerefusal(what);
  };
  db::writeunit unit;
  unit.name = "Import of order " + orderid;
  unit.reconnect = [&c](std::string& why) { return reconnectstore(c, why); };
  unit.stored = [&](platform::SqlConnection& conn) -> std::optional<bool> {
    // A new order is there or not; an update of an existing one cannot be told apart.
    if (!added) return std::nullopt;
    const auto r = conn.Library().Query("SELECT COUNT(*) FROM `orders` WHERE `AutoJobnum` = " +
                              platform::sql::num(number) +
                              " AND `OrderID` = " + platform::sql::str(conn, orderid));
    if (!r.RowCount()) return std::nullopt;
    return r.Text(0, 0) != "0";
  };
  unit.undo = reread;
  // The server's reasons for a row it refused, for the import's line.
  const trefusedchanges jobreason(*DBJobs->cds,
                                  [](const platform::SqlUpdateError& e) { return e.Message; });
  const trefusedchanges orderreason(*DBOrder->cds,
                                    [](const platform::SqlUpdateError& e) { return e.Message; });
  unit.body = [&](db::writeattempt& a) {
    (void)a.begin();
    try {
      DBOrder->cleardborder();
      const bool found = DBOrder->findrecord(orderid);
      if (found) DBOrder->readrecord();
      added = !found;
      fillorderhead(o, lines, at, number);
      DBOrder->KeepJobNo = true;
      DBJobs->cleardbjobs();
      const timportblock block = readimportblock(lines, at);
      // The job row.
      bool jobfound = DBJobs->findrecord(orderid);
      if (!jobfound) jobfound = DBJobs->readjobdataviaSQL(orderid) && DBJobs->findrecord(orderid);
      if (jobfound) DBJobs->readrecord();
      filljobrow(j, o, block);
      DBJobs->clearerror();
      if (!jobfound)
        DBJobs->addrecord(o.AutoJobnum);
      else if (allowupdate)
        DBJobs->updaterecord();
      if (!DBJobs->pp || !DBJobs->flush())
        failed("job row not stored: " +
               (DBJobs->pperrmess.empty() ? DBJobs->ppreporterror : DBJobs->pperrmess) +
               (jobreason.text().empty() ? std::string() : " (" + jobreason.text() + ")"));
      fillordertail(o, block);
      DBOrder->clearerror();
      if (!found)
        DBOrder->addrecord();
      else if (allowupdate)
        DBOrder->updaterecord();
      DBOrder->KeepJobNo = false;
      if (!DBOrder->pp || !DBOrder->flush())
        failed("order not stored: " + DBOrder->Lasterror +
               (orderreason.text().empty() ? std::string() : " (" + orderreason.text() + ")"));
    } catch (...) {
      // What the block wrote the unit undoes: its own transaction, or inside the caller's,
      // back to the unit's savepoint.
      DBOrder->KeepJobNo = false;
      throw;
    }
    a.commit();
  };
  const db::writeresult r = db::runwriteunit(c, unit);
  if (r.state == db::writestate::stored || r.state == db::writestate::nothing) return;
  if (r.state == db::writestate::unknown) {
    reporterror("Import: order " + orderid + " " + db::WriteNotKnown + ": " + r.message);
    return;
  }
  reporterror("Import: order " + orderid + " not stored, nor its job row: " + r.message);
}
