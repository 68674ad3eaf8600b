// A list whose read failed. Each store of the lab data module (orders, jobs, trays, traces) and a
// table of the table layer reads its list while the line is down, while the server restarts,
// or after a KILL inside the program's unit (every statement refused until the program ends it):
// the read fails and says so. Then the program adds, changes or deletes a row
// (holding back by 0 and 2), once the server can be reached again or while it still cannot.
// Every change answered stored is on the server once what is held is written; every other is
// answered failed with the reason of the read (never a closed list's word); and once the server
// can be reached the store works again (its next call reads the list again), with the data
// module open all along. Both accounts: the server's own, and a lab account with SELECT, INSERT,
// UPDATE, DELETE and EXECUTE only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "traces/omafile.h"
#include "tests/db/sessionloss.h"
#include "tests/jobs/orderstoretest.h"

namespace failedread {

using orderstoretest::OrderStoreFaults;

// What the program does next: a new row; a change of a row it finds; a deletion of a row it
// finds; a change or a deletion of row Y as it read it before the list went, without finding it
// again.
enum class Next { add, change, remove, asread, removeasread };

const char* nextname(Next n) {
  switch (n) {
    case Next::add: return "add";
    case Next::change: return "change";
    case Next::remove: return "delete";
    case Next::asread: return "change of the row read before";
    case Next::removeasread: return "deletion of the row read before";
  }
  return "";
}

class FailedRead : public OrderStoreFaults {
 protected:
  // How the list's read failed, and how the server is reached again (or the program ends the
  // unit whose loss refuses every statement).
  struct Failure {
    const char* name;
    std::function<void()> make;
    std::function<void()> back;
    const char* reason;  // what the answer of a change names while it fails
  };
  // One store: its rows, its list, the read that fails, and the program's next change.
  struct Store {
    std::function<void()> rows;        // fresh rows on the server
    std::function<bool(int fc)> open;  // the list read, holding back by fc
    std::function<void()> readrow;     // the program finds row Y and reads it
    // The reads that fail, each true when it answered failed.
    std::vector<std::pair<const char*, std::function<bool()>>> reads;
    std::function<bool(Next)> act;     // the change made; answered stored
    std::function<bool()> flush;       // everything held written
    std::function<bool(Next)> stored;  // the change is on the server
    std::function<std::string()> said;
  };

  void TearDown() override {
    table = nullptr;
    OrderStoreFaults::TearDown();
  }

  std::vector<Failure> failures() {
    platform::SqlConnection* mine = &c();
    return {
        {"the line down during the read",
         [this] {
           proxy->AwayAfterCut(60000);
           proxy->ArmRequest(sqltest::CutProxy::Cut::BeforeCommit, 1);
         },
         [this] { proxy->Up(); }, "lost connection"},
        {"the server restarted",
         [this] {
           platform::SqlConnection killer;
           killer.Connect(sqltest::asroot(sqltest::serverparams()));
           dbtest::makeloss({"restart", dbtest::sessionloss::restarted, false, true}, *proxy, killer,
                            c().ThreadId(), dbname, conn.ThreadId());
         },
         [this] { proxy->Up(); }, "lost connection"},
        {"a KILL inside the program's unit",
         [this, mine] {
           mine->Execute("START TRANSACTION");
           platform::SqlConnection killer;
           killer.Connect(sqltest::asroot(sqltest::serverparams()));
           testsupport::endsession(killer, mine->ThreadId(), *proxy);
         },
         [mine] { mine->Execute("ROLLBACK"); }, "lost with its session"},
    };
  }

  Store orders() {
    return {
        [this] {
          conn.Execute("DELETE FROM orders");
          setcounter("1000");
          addrow(1, "ACC", "X", 20, "250101120000");
          addrow(2, "ACC", "Y", 20, "250101120000");
        },
        [this](int fc) {
          o().flushcount = fc;
          (void)dm->RunSQLRequest("select * from orders where AccountNo = 'ACC'");
          return dm->RunSQLSuccess;
        },
        [this] {
          ASSERT_TRUE(o().findjobnum(2));
          o().readrecord();
        },
        {{"RunSQLRequest", [this] {
            (void)dm->RunSQLRequest("select * from orders where AccountNo = 'ACC'");
            return !dm->RunSQLSuccess;
          }}},
        [this](Next n) {
          switch (n) {
            case Next::add:
              neworder("ACC", "NEW");
              o().addrecord();
              return o().pp;
            case Next::change:
              if (!o().findjobnum(1)) return false;
              o().readrecord();
              o().orderrec.JobTray = "T7";
              o().updaterecord();
              return o().pp;
            case Next::remove:
              if (!o().findjobnum(2)) return false;
              o().readrecord();
              o().deleterecord();
              return o().pp;
            case Next::asread:
              o().orderrec.JobTray = "T8";
              o().updaterecord();
              return o().pp;
            case Next::removeasread:
              o().deleterecord();
              return o().pp;
          }
          return false;
        },
        [this] { return o().forceflush(); },
        [this](Next n) {
          switch (n) {
            case Next::add: return count("orders", "Reference = 'NEW'") == 1;
            case Next::change: return count("orders", "AutoJobnum = 1 AND JobTray = 'T7'") == 1;
            case Next::remove: return count("orders", "AutoJobnum = 2") == 0;
            case Next::asread: return count("orders", "JobTray = 'T8'") > 0;
            case Next::removeasread: return count("orders") < 2;
          }
          return false;
        },
        [this] { return said(); },
    };
  }

  Store jobs() {
    TDBJobs* j = dm->DBJobs.get();
    return {
        [this] {
          conn.Execute("DELETE FROM jobs");
          conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, CommentData) VALUES "
                       "(1, 'X', 'lens', 'c1'), (2, 'Y', 'lens2', 'c2')");
        },
        [j](int fc) {
          j->flushcount = fc;
          return j->runsql("select * from jobs") >= 0;
        },
        [j] { ASSERT_TRUE(j->readloadedjobdata("Y")); },
        {{"runsql", [j] { return j->runsql("select * from jobs") < 0; }}},
        [j](Next n) {
          switch (n) {
            case Next::add:
              j->cleardbjobs();
              j->jobsrec.OrderId = "NEW";
              j->jobsrec.JobData = "new";
              j->addrecord(3);
              return j->pp;
            case Next::change:
              if (!j->readloadedjobdata("X")) return false;
              j->jobsrec.CommentData = "saved";
              j->updaterecord();
              return j->pp;
            case Next::remove:
              if (!j->findjobnum(2)) return false;
              j->readrecord();
              j->deleterecord();
              return j->pp;
            case Next::asread:
              j->jobsrec.CommentData = "asread";
              j->updaterecord();
              return j->pp;
            case Next::removeasread:
              j->deleterecord();
              return j->pp;
          }
          return false;
        },
        [j] { return j->forceflush(); },
        [this](Next n) {
          switch (n) {
            case Next::add: return count("jobs", "OrderId = 'NEW' AND AutoJobnum = 3") == 1;
            case Next::change: return count("jobs", "OrderId = 'X' AND CommentData = 'saved'") == 1;
            case Next::remove: return count("jobs", "AutoJobnum = 2") == 0;
            case Next::asread: return count("jobs", "CommentData = 'asread'") > 0;
            case Next::removeasread: return count("jobs") < 2;
          }
          return false;
        },
        [this] { return said(); },
    };
  }

  Store trays() {
    TDBTray* t = dm->DBTray.get();
    return {
        [this] {
          conn.Execute("DELETE FROM tray");
          conn.Execute("INSERT INTO tray (TrayId, OrderId) VALUES ('T5', 'ORDX'), ('T6', 'ORDY')");
        },
        [t](int fc) {
          t->flushcount = fc;
          t->clearerror();
          t->ReloadActiveTrays();
          return t->pp;
        },
        [t] {
          t->findexactrecord("T6");
          ASSERT_TRUE(t->pp);
          t->readrecord();
        },
        {{"ReloadActiveTrays", [t] {
            t->clearerror();
            t->ReloadActiveTrays();
            return !t->pp;
          }}},
        [t](Next n) {
          StringList errors;
          t->clearerror();
          switch (n) {
            case Next::add: t->updatetray("T9", "ORDN", errors); break;
            case Next::change: t->updatetray("T5", "ORDZ", errors); break;
            case Next::remove: t->cleartray("T6"); break;
            case Next::asread:
              t->trayrec.OrderId = "ORDS";
              t->updaterecord(errors);
              break;
            case Next::removeasread: t->deleterecord(); break;
          }
          for (const std::string& e : errors) t->log(e);
          return t->pp && errors.Count() == 0;
        },
        [t] {
          const int keep = t->flushcount;
          t->flushcount = 0;
          const bool written = t->flush();
          t->flushcount = keep;
          return written;
        },
        [this](Next n) {
          switch (n) {
            case Next::add: return count("tray", "TrayId = 'T9' AND OrderId = 'ORDN'") == 1;
            case Next::change: return count("tray", "TrayId = 'T5' AND OrderId = 'ORDZ'") == 1;
            case Next::remove: return count("tray", "TrayId = 'T6'") == 0;
            case Next::asread: return count("tray", "OrderId = 'ORDS'") > 0;
            case Next::removeasread: return count("tray") < 2;
          }
          return false;
        },
        [this] { return said(); },
    };
  }

  // The traces of two orders X and Y (the orders on the server and in the order list too).
  Store traces() {
    TDBTrace* t = dm->DBTrace.get();
    const std::string x = upperfixedid("ACC", "X"), y = upperfixedid("ACC", "Y");
    return {
        [this, x, y] {
          conn.Execute("DELETE FROM orders");
          addrow(1, "ACC", "X", 20, "250101120000");
          addrow(2, "ACC", "Y", 20, "250101120000");
          conn.Execute("DELETE FROM trace");
          conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES (" + q(x) +
                       ", 1, '2501010000', 'frame'), (" + q(y) + ", 2, '2501010000', 'frame2')");
        },
        [this, t](int fc) {
          t->flushcount = fc;
          (void)dm->RunSQLRequest("select * from orders where AccountNo = 'ACC'");
          return dm->RunSQLSuccess && t->readtraces(1, 10, 10) == 2;
        },
        [t, y] {
          ASSERT_TRUE(t->findexactrecord(y));
          t->readrecord();
        },
        {
            {"gettrace", [t, x] { return t->gettrace(x).empty(); }},
            {"writetrace in amend mode", [t, x] {
               tomafileobj oma;
               oma.omastr = "JOB=1\r\n";
               return !t->writetrace(true, x, 1, oma).empty();
             }},
            {"readtraces", [t] { return t->readtraces(1, 10, 10) != 2; }},
            {"readtracessince", [t] {
               std::string sql;
               return t->readtracessince("250101", 0, 0, sql) != 2;
             }},
            {"the traces of the loaded orders", [this] {
               dm->Readtracesforloadedorders("failed");
               return !dm->cdsTrace.Active();
             }},
        },
        [t, x, y](Next n) {
          t->clearerror();
          switch (n) {
            case Next::add: t->updatetrace("N", 3, "new"); break;
            case Next::change: t->updatetrace(x, 1, "changed"); break;
            case Next::remove: t->cleartrace(y); break;
            case Next::asread:
              t->tracerec.Tracedata = "asread";
              t->updaterecord();
              break;
            case Next::removeasread: t->deleterecord(); break;
          }
          return t->pp;
        },
        [t] {
          const int keep = t->flushcount;
          t->flushcount = 0;
          const bool written = t->flush();
          t->flushcount = keep;
          return written;
        },
        [this, x, y](Next n) {
          switch (n) {
            case Next::add: return count("trace", "OrderId = 'N' AND Tracedata = 'new'") == 1;
            case Next::change: return count("trace", "OrderId = " + q(x) + " AND Tracedata = 'changed'") == 1;
            case Next::remove: return count("trace", "OrderId = " + q(y)) == 0;
            case Next::asread: return count("trace", "Tracedata = 'asread'") > 0;
            case Next::removeasread: return count("trace") < 2;
          }
          return false;
        },
        [this] { return said(); },
    };
  }

  // A table of the table layer over the module's database: notes by number.
  Store notes() {
    return {
        [this] {
          conn.Execute("DELETE FROM failnotes");
          conn.Execute("INSERT INTO failnotes VALUES (1, 'one'), (2, 'two')");
          if (!table) table = &opentable("failnotes");
        },
        [this](int fc) {
          table->flushcount = fc;
          table->clearlastsql();
          return table->runsql("select * from failnotes where id < 100");
        },
        [this] { ASSERT_TRUE(table->findkey(0, "2") && table->readrecord()); },
        {{"runsql", [this] {
            table->clearlastsql();
            return !table->runsql("select * from failnotes where id < 100");
          }}},
        [this](Next n) {
          tmysqljartable& t = *table;
          globaljarerror->clearerror();
          switch (n) {
            case Next::add:
              if (!t.setupdatemode(false)) return false;
              (void)t.putfield(0, "3");
              (void)t.putfield(1, "new");
              return t.writerecord();
            case Next::change:
              if (!t.findkey(0, "1") || !t.readrecord()) return false;
              (void)t.putfield(1, "changed");
              return t.setupdatemode(true) && t.writerecord();
            case Next::remove:
              return t.findkey(0, "2") && t.deleterecord();
            case Next::asread:
              (void)t.putfield(1, "asread");
              return t.setupdatemode(true) && t.writerecord();
            case Next::removeasread: return t.deleterecord();
          }
          return false;
        },
        [this] { return table->forceflush(); },
        [this](Next n) {
          switch (n) {
            case Next::add: return count("failnotes", "id = 3 AND note = 'new'") == 1;
            case Next::change: return count("failnotes", "id = 1 AND note = 'changed'") == 1;
            case Next::remove: return count("failnotes", "id = 2") == 0;
            case Next::asread: return count("failnotes", "note = 'asread'") > 0;
            case Next::removeasread: return count("failnotes") < 2;
          }
          return false;
        },
        [] { return globaljarerror->errormess; },
    };
  }

  // The table for one store, on both accounts.
  void cross(const std::function<Store()>& make) {
    conn.Execute("CREATE TABLE IF NOT EXISTS failnotes (id INT NOT NULL PRIMARY KEY, note VARCHAR(20))");
    for (const bool lab : {false, true}) {
      table = nullptr;
      tables.clear();
      const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
      usedatabase(viaproxy(user, password));
      const Store s = make();
      for (const auto& [readname, read] : s.reads)
        for (const Failure& f : failures())
          for (const Next n : {Next::add, Next::change, Next::remove, Next::asread, Next::removeasread})
            for (const int fc : {0, 2})
              for (const bool down : {false, true}) {
                SCOPED_TRACE(std::string(lab ? "lab account, " : "full account, ") + readname + ", " +
                             f.name + ", " + nextname(n) + ", flushcount " + std::to_string(fc) +
                             (down ? ", still down" : ", back"));
                onecase(s, read, f, n, fc, down);
                if (HasFailure()) return;
              }
    }
  }

  void onecase(const Store& s, const std::function<bool()>& read, const Failure& f, Next n, int fc,
               bool down) {
    s.rows();
    ASSERT_TRUE(s.open(fc)) << s.said();
    const bool asread = n == Next::asread || n == Next::removeasread;
    if (asread) s.readrow();
    f.make();
    ASSERT_TRUE(read()) << "the read did not fail";
    clearlogs();
    if (!down) f.back();
    const bool answered = s.act(n);
    const std::string why = s.said();
    if (down) f.back();
    const bool flushed = s.flush();
    const bool stored = s.stored(n);
    if (answered) {
      EXPECT_TRUE(flushed) << s.said();
      EXPECT_TRUE(stored) << "answered stored, not on the server; " << why;
    } else {
      EXPECT_FALSE(stored) << "answered failed, stored";
      // The reason of the read, or (a row read before) that its row went with the list.
      const bool named = uppertext(why).find(uppertext(f.reason)) != std::string::npos ||
                         (asread && why.find("went with") != std::string::npos);
      EXPECT_TRUE(named) << "answered failed without the reason: " << why;
    }
    if (asread) {
      // The row it was read from went with the list: no row takes the change.
      EXPECT_FALSE(answered) << "a change of a row read before its list went was made";
    } else if (!down) {
      EXPECT_TRUE(answered) << why;
      return;
    } else {
      EXPECT_FALSE(answered) << "answered stored while the server could not be reached";
    }
    // The store works again once the server can be reached, the module open all along (a change
    // of a row read before: once the program finds it again).
    const Next again = n == Next::asread ? Next::change : n == Next::removeasread ? Next::remove : n;
    clearlogs();
    EXPECT_TRUE(s.act(again)) << s.said();
    EXPECT_TRUE(s.flush()) << s.said();
    EXPECT_TRUE(s.stored(again)) << s.said();
  }

  tmysqljartable* table = nullptr;
};

TEST_F(FailedRead, TheOrderStore) {
  cross([this] { return orders(); });
}

TEST_F(FailedRead, TheJobsStore) {
  cross([this] { return jobs(); });
}

TEST_F(FailedRead, TheTrayStore) {
  cross([this] { return trays(); });
}

TEST_F(FailedRead, TheTraceStore) {
  cross([this] { return traces(); });
}

TEST_F(FailedRead, ATableOfTheTableLayer) {
  cross([this] { return notes(); });
}

}  // namespace failedread
