// What the program changed follows the store's record through every read of its list. A store
// reads its row (whole, or in part: a comment only, a trace without its data); another
// workstation changes another column of the row, the same column, or nothing, and commits; the
// list is read again (the same statement, the data module's reads, a list of other columns, a
// selection of the store's own, a refresh, closed and opened); the program finds its row and
// changes one column. Every column the program did not change holds what the server held before
// the write; the column it changed is stored, or answered not stored and named (a tray, which has
// no other column, is written as read: nothing changes). Both accounts
// (the server's own, and a lab account with SELECT, INSERT, UPDATE, DELETE and EXECUTE only), no
// unit, START TRANSACTION and autocommit off, each store holding back by 0 and 2.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/qzrdates.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "platform/datetime.h"
#include "tests/jobs/orderstoretest.h"

namespace readagain {

using orderstoretest::OrderStoreTest;

class ReadAgain : public OrderStoreTest {
 protected:
  void TearDown() override {
    OrderStoreTest::TearDown();
    account.reset();
  }

  // A way the list is read again; true when it answered success.
  struct Reread {
    const char* name;
    std::function<bool()> run;
  };
  // One store over row X (and a row Y beside it).
  struct Store {
    std::function<void()> rows;   // fresh rows on the server
    std::function<bool()> open;   // the store's list read
    std::function<bool()> find;   // the program finds row X
    std::vector<std::pair<const char*, std::function<void()>>> reads;  // how the record is read
    std::function<void()> change;  // the program's change of one column of the record
    std::function<bool()> write;   // the record written and everything held flushed
    std::string column;            // the column the program changes (none: it writes the record
    std::string value;             // as read), and its value then
    std::string other;  // another workstation's change of other columns of row X
    std::string same;   // its change of the program's column
    std::string row;    // the statement that reads row X on the server
    std::vector<Reread> rereads;
  };

  // Row X as the server holds it: each column's value ("NULL" for none).
  std::map<std::string, std::string> server(const std::string& select) {
    const platform::SqlResult r = conn.Query(select);
    std::map<std::string, std::string> out;
    if (r.RowCount() != 1) return out;
    for (int i = 0; i < static_cast<int>(r.Fields.size()); ++i)
      out[r.Fields[static_cast<std::size_t>(i)].Name] = r.IsNull(0, i) ? "NULL" : std::string(r.Bytes(0, i));
    return out;
  }
  // Writes everything a store holding back by flushcount holds.
  template <class S>
  static bool flushed(S& s) {
    const int keep = s.flushcount;
    s.flushcount = 0;
    const bool written = s.flush();
    s.flushcount = keep;
    return written;
  }
  bool opentraces(const std::string& sql) {
    dm->QZRTraceds.closecds(dm->cdsTrace);
    dm->QZRTraceds.setsql(sql);
    return dm->QZRTraceds.opencds(dm->cdsTrace);
  }

  // Today, as the order list's reads of the current orders count it.
  static std::string today() { return datetoyymmdd(platform::now()) + "120000"; }

  Store orders(int fc) {
    const std::string list = "select * from orders where AccountNo = 'ACC'";
    return {
        [this] {
          conn.Execute("DELETE FROM orders");
          setcounter("1000");
          addrow(1, "ACC", "X", 20, today(), "", "T1");
          addrow(2, "ACC", "Y", 20, today(), "", "T2");
          conn.Execute("UPDATE orders SET TotalNett = 10.5, TotalList = 10.5, FrameStatus = 'F', "
                       "SupplierStatus = 1, Attributes = 'A' WHERE AutoJobnum IN (1, 2)");
        },
        [this, fc, list] {
          o().flushcount = fc;
          return o().runsql(list) >= 0;
        },
        [this] { return o().findjobnum(1); },
        {{"whole", [this] { o().readrecord(); }}},
        [this] { o().orderrec.JobTray = "T7"; },
        [this] {
          o().updaterecord();
          const bool answered = o().pp;
          return o().forceflush() && answered;
        },
        "JobTray", "T7",
        "UPDATE orders SET OrderStatus = 40, TotalNett = 12.25, FrameStatus = 'T', SupplierStatus = 3, "
        "StockPicked = 'T' WHERE AutoJobnum = 1",
        "UPDATE orders SET JobTray = 'T9' WHERE AutoJobnum = 1",
        "SELECT * FROM orders WHERE AutoJobnum = 1",
        {
            {"the same statement", [this, list] { return o().runsql(list) >= 0; }},
            {"RunSQLRequest", [this, list] {
               (void)dm->RunSQLRequest(list);
               return dm->RunSQLSuccess;
             }},
            {"ReadCurrentOrders", [this] {
               (void)dm->ReadCurrentOrders();
               return dm->cdsVantorra.Active() && dm->cdsVantorra.RecordCount() == 2;
             }},
            {"the module's list of eight columns", [this] {
               (void)dm->RunSQLRequest(dm->MakeSQLStr(false) + " where AccountNo = 'ACC'");
               return dm->RunSQLSuccess && dm->cdsVantorra.FieldCount() == 8;
             }},
            {"a list of other columns", [this] {
               return o().runsql("select AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                                 "EnteredDate, JobTray, TargetDays from orders where AutoJobnum < 10") >= 0;
             }},
            {"every column but one", [this] {
               std::string columns;
               for (const zycolumndef& k : ordercolumns().columns())
                 if (k.name != "TotalNett") columns += (columns.empty() ? "" : ", ") + k.name;
               return o().runsql("select " + columns + " from orders where AccountNo = 'ACC'") >= 0;
             }},
            {"a join", [this] {
               return o().runsql("select o.*, c.Name from orders o left join customer c on c.Account = "
                                 "o.AccountNo where o.AccountNo = 'ACC'") >= 0;
             }},
            {"a refresh", [this] {
               o().x_refresh();
               return dm->cdsVantorra.Active();
             }},
            {"closed and opened", [this] {
               o().RerunSQL();
               return dm->cdsVantorra.Active();
             }},
        },
    };
  }

  Store jobs(int fc) {
    TDBJobs& j = *dm->DBJobs;
    return {
        [this] {
          conn.Execute("DELETE FROM jobs");
          conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData, PriceData, CommentData) VALUES "
                       "(1, 'X', 'lens', 'track', 'price', 'c1'), (2, 'Y', 'lens2', 'track2', 'price2', 'c2')");
        },
        [&j, fc] {
          j.flushcount = fc;
          j.refreshonfind = false;
          return j.runsql("select * from jobs") >= 0;
        },
        [&j] { return j.findjobnum(1); },
        {{"whole", [&j] { j.readrecord(); }}, {"a comment only", [&j] { j.readcommentrecord(); }}},
        [&j] { j.jobsrec.CommentData = "saved"; },
        [&j] {
          j.updaterecord();
          const bool answered = j.pp;
          return j.forceflush() && answered;
        },
        "CommentData", "saved",
        "UPDATE jobs SET TrackData = 'theirs', PriceData = 'repriced' WHERE AutoJobnum = 1",
        "UPDATE jobs SET CommentData = 'theirs' WHERE AutoJobnum = 1",
        "SELECT * FROM jobs WHERE AutoJobnum = 1",
        {
            {"the same statement", [&j] { return j.runsql("select * from jobs") >= 0; }},
            {"a list of other columns", [&j] { return j.runsql("select AutoJobnum, OrderId, CommentData from jobs") >= 0; }},
            {"a selection of the store's own", [&j] { return j.readjobs(1, 10, 10) >= 0; }},
            {"a refresh", [&j] {
               j.refreshonfind = true;
               const bool found = j.findjobnum(2);
               j.refreshonfind = false;
               return found;
             }},
            {"closed and opened", [&j] {
               j.rerunsql();
               return j.cds->Active();
             }},
        },
    };
  }

  Store traces(int fc) {
    TDBTrace& t = *dm->DBTrace;
    return {
        [this] {
          conn.Execute("DELETE FROM trace");
          conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                       "('X', 1, '2501010000', 'frame'), ('Y', 2, '2501010000', 'frame2')");
        },
        [this, &t, fc] {
          t.flushcount = fc;
          t.refreshonfind = false;
          return opentraces("select * from trace");
        },
        [&t] { return t.findexactrecord("X"); },
        {{"whole", [&t] { t.readrecord(); }}, {"a trace without its data", [&t] { t.simplereadrecord(); }}},
        [&t] { t.tracerec.Jobnum = 9; },
        [&t] {
          t.updaterecord();
          const bool answered = t.pp;
          return flushed(t) && answered;
        },
        "Jobnum", "9",
        "UPDATE trace SET Tracedata = 'theirs', Updated = '2502020000' WHERE OrderId = 'X'",
        "UPDATE trace SET Jobnum = 5 WHERE OrderId = 'X'",
        "SELECT * FROM trace WHERE OrderId = 'X'",
        {
            {"the same statement", [this] { return opentraces("select * from trace"); }},
            {"a list of other columns", [this] { return opentraces("select TraceId, OrderId, Jobnum, Updated from trace"); }},
            {"a selection of the store's own", [&t] { return t.readtraces(1, 10, 10) >= 0; }},
            {"a refresh", [&t] {
               t.refreshonfind = true;
               const bool found = t.findexactrecord("Y");
               t.refreshonfind = false;
               return found;
             }},
        },
    };
  }

  Store trays(int fc) {
    TDBTray& t = *dm->DBTray;
    return {
        [this] {
          conn.Execute("DELETE FROM tray");
          conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('T5', 'ORDX'), ('T6', 'ORDY')");
        },
        [this, &t, fc] {
          t.flushcount = fc;
          t.refreshonfind = false;
          return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty();
        },
        [&t] {
          t.findexactrecord("T5");
          return t.pp;
        },
        {{"whole", [&t] { t.readrecord(); }}},
        // A tray has no column besides its order: the program writes its record as read.
        [] {},
        [&t] {
          StringList errors;
          t.updaterecord(errors);
          const bool answered = t.pp;
          return flushed(t) && answered;
        },
        "", "", "",
        "UPDATE tray SET orderid = 'THEIRS' WHERE TrayId = 'T5'",
        "SELECT * FROM tray WHERE TrayId = 'T5'",
        {
            {"the same statement", [this] { return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty(); }},
            {"the data module's read of the trays", [&t] {
               t.ReloadActiveTrays();
               return t.pp;
             }},
            {"a refresh", [&t] {
               t.refreshonfind = true;
               t.findexactrecord("T6");
               t.refreshonfind = false;
               return t.pp;
             }},
        },
    };
  }

  // The table for one store, on both accounts.
  void cross(const std::function<Store(int fc)>& make) {
    for (const bool lab : {false, true}) {
      if (lab) {
        account = std::make_unique<dbtest::TestAccount>(dbname, dbtest::LabAccountRights);
        usedatabaseas(*account);
      }
      platform::SqlConnection& c = *db->connectioninuse();
      for (const char* mode : {"no unit", "START TRANSACTION", "autocommit off"}) {
        for (const int fc : {0, 2}) {
          const Store s = make(fc);
          for (const auto& [readname, read] : s.reads) {
            for (const Reread& again : s.rereads) {
              for (const char* theirs : {"none", "another column", "the same column"}) {
                const std::string other = std::string(theirs) == "none"             ? std::string()
                                          : std::string(theirs) == "another column" ? s.other
                                                                                    : s.same;
                if (std::string(theirs) != "none" && other.empty()) continue;
                SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + mode + ", flushcount " +
                             std::to_string(fc) + ", read " + readname + ", read again: " + again.name +
                             ", another workstation's change: " + theirs);
                s.rows();
                const bool acoff = std::string(mode) == "autocommit off";
                if (acoff) c.Execute("SET autocommit = 0");
                ASSERT_TRUE(s.open()) << said();
                ASSERT_TRUE(s.find()) << said();
                read();
                if (acoff) c.Execute("COMMIT");
                if (!other.empty()) conn.Execute(other);
                const std::map<std::string, std::string> before = server(s.row);
                if (std::string(mode) == "START TRANSACTION") c.Execute("START TRANSACTION");
                clearlogs();
                ASSERT_TRUE(again.run()) << said();
                ASSERT_TRUE(s.find()) << said();
                s.change();
                const bool stored = s.write();
                if (c.InTransaction() || acoff) c.Execute("COMMIT");
                if (acoff) c.Execute("SET autocommit = 1");
                const std::map<std::string, std::string> after = server(s.row);
                ASSERT_EQ(after.size(), before.size());
                for (const auto& [column, value] : before)
                  if (column != s.column) {
                    EXPECT_EQ(after.at(column), value) << column << ", which the program did not change, was written";
                  }
                if (s.column.empty()) {
                  EXPECT_TRUE(stored) << said();
                } else if (stored) {
                  EXPECT_EQ(after.at(s.column), s.value) << "answered stored; " << said();
                } else {
                  EXPECT_EQ(after.at(s.column), before.at(s.column)) << "answered not stored";
                  EXPECT_NE(said().find(s.column), std::string::npos) << "not stored, not named: " << said();
                }
                if (HasFailure()) return;
              }
            }
          }
        }
      }
    }
  }

  std::unique_ptr<dbtest::TestAccount> account;
};

TEST_F(ReadAgain, TheOrderStoreWritesOnlyWhatTheProgramChanged) {
  cross([this](int fc) { return orders(fc); });
}

TEST_F(ReadAgain, TheJobsStoreWritesOnlyWhatTheProgramChanged) {
  cross([this](int fc) { return jobs(fc); });
}

TEST_F(ReadAgain, TheTraceStoreWritesOnlyWhatTheProgramChanged) {
  cross([this](int fc) { return traces(fc); });
}

TEST_F(ReadAgain, TheTrayStoreWritesOnlyWhatTheProgramChanged) {
  cross([this](int fc) { return trays(fc); });
}

}  // namespace readagain
