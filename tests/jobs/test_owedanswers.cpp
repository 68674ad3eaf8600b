// A list whose rows, written in a unit that did not commit, could not be read again (the line
// down at the end, or the trace store's list of orders whose key table has gone): every move, count and walk over it answers the caller's usual failure (an
// error number, false, nothing found) with the reason in the component's own channel; none
// raises, none answers as if it had read. The stores' moves and counts, the table layer's count
// and its lookups that first ask whether the table holds rows, the data module's walks of the
// loaded orders.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/mysqljartable.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "tables/zyprices.h"
#include "tests/jobs/orderstoretest.h"

namespace owedanswers {

constexpr const char* Reason = "could not be read again";

// One use of an owed list: whether it answered a failure, and where it told the reason.
struct Use {
  const char* name;
  std::function<bool()> failed;
  std::function<std::string()> told;
  // What the reason holds: a use that reads the list afresh first meets the line itself.
  const char* reason = Reason;
};

// A component over a list: its rows read, a row of it written inside the unit, its uses.
struct Owner {
  const char* name;
  std::function<void()> open;
  std::function<bool()> write;
  std::vector<Use> uses;
  bool cut = true;  // the line drops before the unit's end (else the list's read fails on its own)
};

class OwedAnswers : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE held (id VARCHAR(4) NOT NULL PRIMARY KEY, v VARCHAR(8) NOT NULL) ENGINE=InnoDB");
  }
  void TearDown() override {
    products.reset();
    tables.clear();
    OrderStoreFaults::TearDown();
  }
  std::string jar() { return globaljarerror ? globaljarerror->errormess : std::string(); }

  std::vector<Owner> owners() {
    auto order = [this] { return o().perrmess; };
    auto module = [this] { return dm->sqlerrorlist.Text(); };
    auto jobs = [this] { return dm->DBJobs->pperrmess; };
    auto trace = [this] { return dm->DBTrace->loglist->Text(); };
    auto tray = [this] { return dm->DBTray->loglist.Text(); };
    std::vector<Owner> out;
    out.push_back(Owner{
        "the order store",
        [this] {
          conn.Execute("DELETE FROM orders");
          setcounter("1000");
          addrow(1, "ACC", "A", 1, "250101120000");
          addrow(2, "ACC", "B", 1, "250101120000");
          o().flushcount = 0;
          ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << o().perrmess;
        },
        [this] {
          if (!o().findrecord(upperfixedid("ACC", "A"))) return false;
          o().readrecord();
          o().orderrec.OrderStatus = 5;
          o().updaterecord();
          return o().pp;
        },
        {{"firstrecord", [this] { return o().firstrecord(), o().pperr == 7; }, order},
         {"lastrecord", [this] { return o().lastrecord(), o().pperr == 7; }, order},
         {"nextrecord", [this] { return o().nextrecord(), o().pperr == 7; }, order},
         {"prevrecord", [this] { return o().prevrecord(), o().pperr == 8; }, order},
         {"numberofrecords", [this] { return o().numberofrecords() == 0 && o().pperr == 3; }, order},
         {"the jobs of the loaded orders",
          [this] {
            dm->Readjobnumbersforloadedorders("");
            return dm->DBJobs->numberofrecords() == 0;
          },
          module},
         {"findsuppliers",
          [this] {
            dm->Suppliersfound = false;
            dm->findsuppliers();
            return !dm->Suppliersfound && dm->Suppliersused.Count() == 0;
          },
          module, "Lost connection"},
         {"FindOrdernumberrange",
          [this] {
            jobnumber from = 0, to = 0;
            return !dm->FindOrdernumberrange("010125", "010125", from, to).empty();
          },
          module}}});

    out.push_back(Owner{
        "the jobs store",
        [this] {
          conn.Execute("DELETE FROM jobs");
          conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (1, 'A', 'a'), (2, 'B', 'b')");
          dm->DBJobs->flushcount = 0;
          ASSERT_GE(dm->DBJobs->runsql("select * from jobs"), 0) << dm->DBJobs->pperrmess;
        },
        [this] {
          TDBJobs& j = *dm->DBJobs;
          if (!j.findrecord("A")) return false;
          j.readrecord();
          j.jobsrec.JobData = "u";
          j.updaterecord();
          return j.pp;
        },
        {{"firstrecord", [this] { return dm->DBJobs->firstrecord(), dm->DBJobs->pperr == 7; }, jobs},
         {"nextrecord", [this] { return dm->DBJobs->nextrecord(), dm->DBJobs->pperr == 7; }, jobs},
         {"prevrecord", [this] { return dm->DBJobs->prevrecord(), dm->DBJobs->pperr == 8; }, jobs},
         {"numberofrecords",
          [this] { return dm->DBJobs->numberofrecords() == 0 && dm->DBJobs->pperr == 3; }, jobs}}});

    out.push_back(Owner{
        "the trace store",
        [this] {
          conn.Execute("DELETE FROM trace");
          conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                       "('A', 1, '250101', 'a'), ('B', 2, '250101', 'b')");
          TDBTrace& t = *dm->DBTrace;
          t.flushcount = 0;
          t.clearerror();
          ASSERT_GE(t.readtraces(0, 999999, 0), 0);
        },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          if (!t.findexactrecord("A")) return false;
          t.readrecord();
          t.tracerec.Tracedata = "u";
          t.updaterecord();
          return t.pp;
        },
        {{"firstrecord", [this] { return dm->DBTrace->firstrecord(), dm->DBTrace->pperr == 7; }, trace},
         {"lastrecord", [this] { return dm->DBTrace->lastrecord(), dm->DBTrace->pperr == 7; }, trace},
         {"nextrecord", [this] { return dm->DBTrace->nextrecord(), dm->DBTrace->pperr == 7; }, trace},
         {"prevrecord", [this] { return dm->DBTrace->prevrecord(), dm->DBTrace->pperr == 8; }, trace},
         {"numberofrecords", [this] { return dm->DBTrace->numberofrecords() == -1; }, trace}}});

    // Its list joins a key table that went when the list was read: the list cannot run again.
    out.push_back(Owner{
        "the trace store over a list of orders",
        [this] {
          conn.Execute("DELETE FROM trace");
          conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                       "('A', 1, '250101', 'a'), ('B', 2, '250101', 'b')");
          TDBTrace& t = *dm->DBTrace;
          t.flushcount = 0;
          t.keytabledb = db.get();
          StringList ids{"A", "B"};
          t.readtraceorderidsfromalist(ids, "u");
          ASSERT_EQ(t.numberofrecords(), 2) << said();
          // The key table goes, as the check for stale key tables drops it.
          const std::string list = dm->QZRTraceds.currentsql();
          const std::size_t from = list.find("JOIN `");
          ASSERT_NE(from, std::string::npos) << list;
          conn.Execute("DROP TABLE " + list.substr(from + 5, list.find('`', from + 6) - from - 4));
        },
        [this] {
          TDBTrace& t = *dm->DBTrace;
          if (!t.findexactrecord("A")) return false;
          t.readrecord();
          t.tracerec.Tracedata = "u";
          t.updaterecord();
          return t.pp;
        },
        {{"findexactrecord", [this] { return !dm->DBTrace->findexactrecord("B"); }, trace},
         {"readtracedata", [this] { return dm->DBTrace->readtracedata("B").empty(); }, trace},
         {"nextrecord", [this] { return dm->DBTrace->nextrecord(), dm->DBTrace->pperr == 7; }, trace},
         {"numberofrecords", [this] { return dm->DBTrace->numberofrecords() == -1; }, trace}},
        false});

    out.push_back(Owner{
        "the tray store",
        [this] {
          conn.Execute("DELETE FROM tray");
          conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'a'), ('B', 'b')");
          dm->DBTray->flushcount = 0;
          ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
        },
        [this] {
          TDBTray& t = *dm->DBTray;
          t.findexactrecord("A");
          t.readrecord();
          if (!t.pp || t.trayrec.TrayID != "A") return false;
          t.trayrec.OrderId = "u";
          StringList errors;
          t.updaterecord(errors);
          return t.pp;
        },
        {{"firstrecord", [this] { return dm->DBTray->firstrecord(), dm->DBTray->pperr == 7; }, tray},
         {"nextrecord", [this] { return dm->DBTray->nextrecord(), dm->DBTray->pperr == 7; }, tray},
         {"prevrecord", [this] { return dm->DBTray->prevrecord(), dm->DBTray->pperr == 8; }, tray}}});

    out.push_back(Owner{
        "a table of the table layer",
        [this] {
          conn.Execute("DELETE FROM held");
          conn.Execute("INSERT INTO held (id, v) VALUES ('A', 'a'), ('B', 'b')");
          tables.clear();
          tmysqljartable& t = opentable("held");
          t.refreshonfind = false;
          t.flushcount = 0;
          ASSERT_TRUE(t.runsql("SELECT * FROM `held`")) << t.lasterrmess();
        },
        [this] {
          tmysqljartable& t = *tables.back();
          if (!t.cds->Locate("id", {"A"}, false, false) || !t.readrecord() || !t.setupdatemode(true)) return false;
          t.putfield(1, "u");
          return t.writerecord();
        },
        {{"numberofrecords", [this] { return tables.back()->numberofrecords() == 0 && !jar().empty(); },
          [this] { return jar(); }}}});

    out.push_back(Owner{
        "the products table",
        [this] {
          products = std::make_unique<tzyproducts>();
          ASSERT_TRUE(products->createproductstable(*db));
          conn.Execute("DELETE FROM products");
          conn.Execute("INSERT INTO products (ProductCode, Description) VALUES ('SV15', 'Single vision')");
          ASSERT_TRUE(products->openprimary(dbname));
          products->flushcount = 0;
        },
        [this] {
          if (!products->cds->Locate("ProductCode", {"SV15"}, false, false) || !products->readdata()) return false;
          products->d.description = "Changed";
          const bool written = products->updatedata();
          products->cleardata();  // the record held answers its own code without a search
          return written;
        },
        {{"Findproductname", [this] { return products->Findproductname("SV15") == "SV15" && !jar().empty(); },
          [this] { return jar(); }}}});
    return out;
  }

  std::unique_ptr<tzyproducts> products;
};

TEST_F(OwedAnswers, EveryUseAnswersAFailureWithTheReason) {
  for (const Owner& owner : owners()) {
    for (const Use& use : owner.uses) {
      SCOPED_TRACE(std::string(owner.name) + ": " + use.name);
      if (!c().Connected()) db->reconnect();
      owner.open();
      c().Execute("START TRANSACTION");
      ASSERT_TRUE(owner.write()) << said() << jar();
      if (owner.cut) {
        // The line drops before the unit's end: the rows it wrote cannot be read again.
        proxy->Down();
        EXPECT_THROW(c().Execute("UPDATE orders SET OrderStatus = OrderStatus WHERE 1 = 0"), platform::SqlError);
      }
      c().Execute("ROLLBACK");
      clearlogs();
      if (globaljarerror) globaljarerror->clearerror();
      bool failed = false;
      EXPECT_NO_THROW(failed = use.failed());
      EXPECT_TRUE(failed) << "answered as if the rows were read";
      EXPECT_NE(use.told().find(use.reason), std::string::npos) << use.told();
      proxy->Up();
    }
  }
}

}  // namespace owedanswers
