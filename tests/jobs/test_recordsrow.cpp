// What a store writes of its record, and where, as a lab meets it with two workstations on the
// same rows (the order, jobs, tray and trace stores):
// - What the program changed: the record read (before a unit the program rolls back, or a
//   deadlock undoes; or inside a unit a closing procedure commits; or before a procedure that
//   ends nothing), another workstation's change of another column committed, the list read again
//   (the same statement, another selection, a refresh), and the record the screen holds saved:
//   only what the program changed is written, the other workstation's value stands.
// - The record's row: after an add that failed (the line down, a lock wait, the session killed
//   inside a unit), an add rolled back and a find that found none, a change or a deletion of the
//   record is answered not stored and writes no row; after a refresh, another selection and a
//   walk it goes to the record's own row, and no other row changes. A trace saved where the list
//   holds another order's changes its own order's trace. A row the list does not hold is changed
//   in the database the list was read from, whatever database the program chose since.
// - What the store took: a change held by the count and refused by the server when it is written
//   (by a flush, by the list read again, after the record read again) is written when the same
//   record is saved again, or answered not stored; never answered stored with nothing stored. A
//   new row so refused, whose key another workstation then adds, is never saved over that row.
// - Not known: a trace, a tray, an order's status and a new order written at once whose COMMIT
//   answer is lost with the server away (in fact committed, and not), also where the list does not
//   hold the row, then saved again: each is on the server once, and that call tells which it was.
// - A find not followed by a read: a deletion goes to the row it found, or to none where it found
//   none; a change of the record after a find of another row is refused until that row is read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "tests/jobs/orderstoretest.h"
#include "tests/support/rawsql.h"
#include "tests/support/unitends.h"

namespace recordsrow {

// One store as the tables drive it: rows A, B and C (the value column "A0", "B0", "C0").
struct Shape {
  const char* name;
  std::function<void()> rows;         // on the server
  std::function<bool(int fc)> open;   // the store's list read (row A last), holding back by fc
  std::function<bool(const std::string& key)> findread;  // found and read
  std::function<bool(const std::string& key)> find;      // found, not read
  std::function<void(const std::string& key, const std::string& value)> set;  // the record's key and value
  std::function<void(const std::string& value)> setvalue;  // the record's value alone
  std::function<bool()> save;    // updaterecord; its answer
  std::function<bool()> remove;  // deleterecord
  std::function<bool()> add;     // the record added
  std::function<bool()> flush;   // everything held written
  // The list read again: the same statement, another selection (without row A), a refresh.
  std::vector<std::function<bool()>> rereads;
  std::function<void()> walk;    // to the list's end
  const char* table;
  const char* key;
  const char* value;
  const char* lockgap;  // a second workstation's lock on the gap a new row N goes into
  // Two workstations: the program's change of its column (none for the tray), the second
  // workstation's of another of row A, and row A on the server as it then must be.
  std::function<void()> mine;
  const char* theirs;
  const char* shown;   // row A on the server, as SQL
  const char* sound;
  std::function<std::string()> said;
};

class RecordsRow : public orderstoretest::OrderStoreFaults {
 protected:
  void SetUp() override {
    OrderStoreFaults::SetUp();
    conn.Execute("CREATE TABLE crossing (id INT NOT NULL PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    conn.Execute("INSERT INTO crossing VALUES (1, 0), (2, 0)");
    conn.Execute("CREATE TABLE scratch (n INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    conn.Execute("CREATE TABLE proclog (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB");
    testsupport::runcompound(conn, "CREATE PROCEDURE labclose() BEGIN INSERT INTO proclog VALUES (); COMMIT; END");
    testsupport::runcompound(conn, "CREATE PROCEDURE labnote() INSERT INTO proclog VALUES ()");
  }
  std::string id(const std::string& ref) { return upperfixedid("ACC", ref); }
  // Everything a store holds written, its count as it was.
  static bool flushall(int& flushcount, const std::function<bool()>& flush) {
    const int keep = flushcount;
    flushcount = 0;
    const bool written = flush();
    flushcount = keep;
    return written;
  }
  // A row's value column on the server ("-" for none, "twice" for two rows).
  std::string valueon(const Shape& s, const std::string& k) {
    const platform::SqlResult r = conn.Query(std::string("SELECT `") + s.value + "` FROM `" + s.table + "` WHERE `" +
                                             s.key + "` = " + q(s.table == std::string("orders") ? id(k) : k));
    return r.RowCount() == 0 ? "-" : r.RowCount() > 1 ? "twice" : r.Text(0, 0);
  }
  std::string alltext(const Shape& s) {
    std::string out;
    for (const char* k : {"A", "B", "C", "N", "Z"}) out += std::string(k) + "=" + valueon(s, k) + " ";
    return out;
  }

  std::vector<Shape> shapes() {
    std::vector<Shape> out;
    out.push_back(Shape{
        "the order store",
        [this] {
          conn.Execute("DELETE FROM orders");
          setcounter("1000");
          for (int i = 0; i < 3; ++i)
            addrow(i + 1, "ACC", std::string(1, char('A' + i)), 20, "250101120000", "",
                   std::string(1, char('A' + i)) + "0");
        },
        [this](int fc) {
          o().flushcount = fc;
          return o().runsql("select * from orders where AccountNo = 'ACC' order by AutoJobnum desc") >= 0;
        },
        [this](const std::string& k) {
          if (!o().findrecord(id(k))) return false;
          o().readrecord();
          return o().pp;
        },
        [this](const std::string& k) { return o().findrecord(id(k)); },
        [this](const std::string& k, const std::string& v) {
          neworder("ACC", k, 20);
          o().orderrec.JobTray = v;
        },
        [this](const std::string& v) { o().orderrec.JobTray = v; },
        [this] {
          o().updaterecord();
          return o().pp;
        },
        [this] {
          o().deleterecord();
          return o().pp;
        },
        [this] {
          o().addrecord();
          return o().pp;
        },
        [this] { return flushall(o().flushcount, [this] { return o().flush(); }); },
        {[this] { return o().runsql("select * from orders where AccountNo = 'ACC' order by AutoJobnum desc") >= 0; },
         [this] { return o().runsql("select * from orders where AccountNo = 'ACC' and Reference <> 'A'") >= 0; },
         [this] {
           o().x_refresh();
           return true;
         }},
        [this] {
          for (o().firstrecord(); o().pp;) o().nextrecord();
        },
        "orders", "OrderID", "JobTray", "SELECT * FROM settings WHERE IDField = 'NextNum' FOR UPDATE",
        [this] { o().orderrec.OrderStatus = 30; },
        "UPDATE orders SET JobTray = 'T7' WHERE AutoJobnum = 1",
        "SELECT CONCAT(OrderStatus, '|', JobTray) FROM orders WHERE AutoJobnum = 1", "30|T7",
        [this] { return o().perrmess + o().loglist.Text(); }});

    TDBJobs* j = dm->DBJobs.get();
    out.push_back(Shape{
        "the jobs store",
        [this] {
          conn.Execute("DELETE FROM jobs");
          conn.Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData, TrackData, CommentData) VALUES "
                       "(1, 'A', 'A0', 'ta', 'ca'), (2, 'B', 'B0', 'tb', 'cb'), (3, 'C', 'C0', 'tc', 'cc')");
        },
        [j](int fc) {
          j->flushcount = fc;
          return j->runsql("select * from jobs order by OrderId desc") >= 0;
        },
        [j](const std::string& k) {
          if (!j->findrecord(k)) return false;
          j->readrecord();
          return j->pp;
        },
        [j](const std::string& k) { return j->findrecord(k); },
        [j](const std::string& k, const std::string& v) {
          j->cleardbjobs();
          j->jobsrec.OrderId = k;
          j->jobsrec.AutoJobnum = 9;
          j->jobsrec.JobData = v;
        },
        [j](const std::string& v) { j->jobsrec.JobData = v; },
        [j] {
          j->updaterecord();
          return j->pp;
        },
        [j] {
          j->deleterecord();
          return j->pp && j->flush();
        },
        [j] {
          j->addrecord(j->jobsrec.AutoJobnum);
          return j->pp;
        },
        [this, j] { return flushall(j->flushcount, [j] { return j->flush(); }); },
        {[j] { return j->runsql("select * from jobs order by OrderId desc") >= 0; },
         [j] { return j->runsql("select * from jobs where OrderId <> 'A'") >= 0; },
         [this] { return dm->cdsJobs.Refresh(), true; }},
        [j] {
          for (j->firstrecord(); j->pp;) j->nextrecord();
        },
        "jobs", "OrderId", "JobData", "SELECT * FROM jobs WHERE OrderId > 'M' FOR UPDATE",
        [j] { j->jobsrec.CommentData = "cu"; },
        "UPDATE jobs SET TrackData = 'tp' WHERE OrderId = 'A'",
        "SELECT CONCAT(CommentData, '|', TrackData) FROM jobs WHERE OrderId = 'A'", "cu|tp",
        [j] { return j->pperrmess + j->ppreporterror; }});

    TDBTray* t = dm->DBTray.get();
    out.push_back(Shape{
        "the tray store",
        [this] {
          conn.Execute("DELETE FROM tray");
          conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('A', 'A0'), ('B', 'B0'), ('C', 'C0')");
        },
        [this, t](int fc) {
          t->flushcount = fc;
          return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray` ORDER BY TrayId DESC").empty();
        },
        [t](const std::string& k) {
          t->findexactrecord(k);
          if (!t->pp) return false;
          t->readrecord();
          return t->pp;
        },
        [t](const std::string& k) {
          t->findexactrecord(k);
          return t->pp;
        },
        [t](const std::string& k, const std::string& v) { t->trayrec = tdbtrayrec{k, v}; },
        [t](const std::string& v) { t->trayrec.OrderId = v; },
        [t] {
          StringList errors;
          t->updaterecord(errors);
          return t->pp && errors.Count() == 0;
        },
        [t] {
          t->deleterecord();
          return t->pp;
        },
        [t] {
          StringList errors;
          t->addrecord(errors);
          return t->pp && errors.Count() == 0;
        },
        [this, t] { return flushall(t->flushcount, [t] { return t->flush(); }); },
        {[this] { return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray` ORDER BY TrayId DESC").empty(); },
         [this] { return dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray` WHERE TrayId <> 'A'").empty(); },
         [this] { return dm->cdsTray.Refresh(), true; }},
        [t] {
          for (t->firstrecord(); t->pp;) t->nextrecord();
        },
        "tray", "TrayId", "orderid", "SELECT * FROM tray WHERE TrayId > 'M' FOR UPDATE",
        // A tray holds one value: the program changes nothing, the other workstation its order.
        [] {}, "UPDATE tray SET orderid = 'O7' WHERE TrayId = 'A'", "SELECT orderid FROM tray WHERE TrayId = 'A'",
        "O7", [t] { return t->loglist.Text(); }});

    TDBTrace* r = dm->DBTrace.get();
    out.push_back(Shape{
        "the trace store",
        [this] {
          conn.Execute("DELETE FROM trace");
          conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES "
                       "('A', 1, '250101', 'A0'), ('B', 2, '250101', 'B0'), ('C', 3, '250101', 'C0')");
        },
        [r](int fc) {
          r->flushcount = fc;
          r->clearerror();
          std::string keys = "\"C\",\"B\",\"A\"";
          r->readtraceorderidsfromastr(keys, "");
          return r->pp;
        },
        [r](const std::string& k) {
          if (!r->findexactrecord(k)) return false;
          r->readrecord();
          return r->pp;
        },
        [r](const std::string& k) { return r->findexactrecord(k); },
        [r](const std::string& k, const std::string& v) {
          r->cleardbtrace();
          r->tracerec.OrderId = k;
          r->tracerec.Jobnum = 9;
          r->tracerec.Added = "250101";
          r->tracerec.Tracedata = v;
        },
        [r](const std::string& v) { r->tracerec.Tracedata = v; },
        [r] {
          r->updaterecord();
          return r->pp;
        },
        [r] {
          r->deleterecord();
          return r->pp;
        },
        [r] {
          StringList errors;
          r->addrecord(errors);
          return r->pp;
        },
        [this, r] { return flushall(r->flushcount, [r] { return r->flush(); }); },
        {[r] { return r->readtraces(0, 999999, 0) >= 0; },
         [r] {
           std::string keys = "\"B\",\"C\"";
           r->readtraceorderidsfromastr(keys, "");
           return r->pp;
         },
         [this] { return dm->cdsTrace.Refresh(), true; }},
        [r] {
          for (r->firstrecord(); r->pp;) r->nextrecord();
        },
        "trace", "OrderId", "Tracedata", "SELECT * FROM trace WHERE TraceId > 1000 FOR UPDATE",
        [r] { r->tracerec.Tracedata = "TU"; },
        "UPDATE trace SET Jobnum = 7 WHERE OrderId = 'A'",
        "SELECT CONCAT(Tracedata, '|', Jobnum) FROM trace WHERE OrderId = 'A'", "TU|7",
        [r] { return r->loglist ? r->loglist->Text() : std::string(); }});
    return out;
  }
};

// ---- What the program changed ----

TEST_F(RecordsRow, ASaveMadeAgainWritesOnlyWhatTheProgramChanged) {
  const struct Way {
    const char* name;
    bool unit;      // the program works in a unit (START TRANSACTION)
    bool readfirst;  // the record read before the unit, and changed and written in it
    std::function<void()> end;
  } ways[] = {
      {"read, changed in a unit the program rolls back", true, true, [this] { c().Execute("ROLLBACK"); }},
      {"read, changed in a unit a deadlock undoes", true, true,
       [this] { testsupport::deadlockunit(c(), second()); }},
      {"read in a unit a closing procedure commits", true, false, [this] { c().Execute("CALL labclose()"); }},
      {"read, then a procedure that ends nothing", false, false, [this] { c().Execute("CALL labnote()"); }},
  };
  int failed = 0, cases = 0;
  for (const bool lab : {false, true}) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
    const std::vector<Shape> all = shapes();
    for (const Shape& s : all) {
      for (const Way& w : ways) {
        for (std::size_t v = 0; v < s.rereads.size(); ++v) {
          SCOPED_TRACE(std::string(s.name) + ", " + w.name + ", the list read again by way " + std::to_string(v) +
                       (lab ? ", the lab account" : ", the full account"));
          ++cases;
          s.rows();
          ASSERT_TRUE(s.open(0)) << s.said();
          clearlogs();
          if (w.readfirst) {
            ASSERT_TRUE(s.findread("A")) << s.said();
          }
          if (w.unit) c().Execute("START TRANSACTION");
          if (w.readfirst) {
            s.mine();
            EXPECT_TRUE(s.save()) << s.said();
          } else {
            ASSERT_TRUE(s.findread("A")) << s.said();
          }
          w.end();
          ASSERT_FALSE(c().InTransaction());
          // The second workstation changes another column of row A; the list is read again.
          second().Execute(s.theirs);
          ASSERT_TRUE(s.rereads[v]()) << s.said();
          // The save made again with the record the screen holds.
          if (!w.readfirst) s.mine();
          const bool saved = s.save() && s.flush();
          EXPECT_TRUE(saved) << s.said();
          EXPECT_EQ(one(s.shown), s.sound) << "the other workstation's value was written over; " << s.said();
          if (!saved || one(s.shown) != s.sound) ++failed;
        }
      }
    }
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

// A change held by the count (flushcount 2) that the server refuses by name when it is written
// never counts as what the store took: the same record saved again is written, or answered not
// stored with the reason; never answered stored with nothing on the server.
TEST_F(RecordsRow, AHeldChangeRefusedAtItsWriteIsWrittenWhenSavedAgain) {
  int failed = 0, cases = 0;
  const std::vector<Shape> all = shapes();
  for (const Shape& s : all) {
    for (const int way : {0, 1, 2}) {
      SCOPED_TRACE(std::string(s.name) + (way == 0   ? ", written by a flush"
                                          : way == 1 ? ", written as the list is read again"
                                                     : ", the record read again while held, then a flush"));
      ++cases;
      s.rows();
      ASSERT_TRUE(s.open(2)) << s.said();
      ASSERT_TRUE(s.findread("A")) << s.said();
      testsupport::runcompound(conn, std::string("CREATE TRIGGER refuser1 BEFORE UPDATE ON `") + s.table +
                                         "` FOR EACH ROW IF NEW.`" + s.value +
                                         "` = 'R1' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'R1 refused'; END IF");
      clearlogs();
      s.setvalue("R1");
      EXPECT_TRUE(s.save()) << s.said();
      EXPECT_EQ(valueon(s, "A"), "A0") << "written though held";
      if (way == 1) {
        (void)s.rereads[0]();
      } else {
        if (way == 2) {
          ASSERT_TRUE(s.findread("A")) << s.said();
        }
        s.setvalue("R1");
        EXPECT_FALSE(s.flush()) << "the refusal answered stored";
      }
      EXPECT_EQ(valueon(s, "A"), "A0");
      conn.Execute("DROP TRIGGER refuser1");
      // The same record saved again.
      clearlogs();
      const bool answered = s.save() && s.flush();
      const std::string told = s.said();
      if (answered) {
        EXPECT_EQ(valueon(s, "A"), "R1") << "answered stored with nothing on the server; " << told;
      } else {
        EXPECT_FALSE(told.empty()) << "not stored without a reason";
      }
      EXPECT_EQ(alltext(s), std::string("A=") + (answered ? "R1" : "A0") + " B=B0 C=C0 N=- Z=- ");
      if (answered && valueon(s, "A") != "R1") ++failed;
    }
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

// A new row held by the count that the server refuses when it is written, where another
// workstation then adds the row of its key: the record saved again never goes over that row.
TEST_F(RecordsRow, AHeldNewRowRefusedAtItsWriteNeverGoesOverAnotherWorkstationsRow) {
  int failed = 0, cases = 0;
  const std::vector<Shape> all = shapes();
  for (const Shape& s : all) {
    SCOPED_TRACE(s.name);
    ++cases;
    s.rows();
    ASSERT_TRUE(s.open(2)) << s.said();
    ASSERT_TRUE(s.findread("A")) << s.said();
    testsupport::runcompound(conn, std::string("CREATE TRIGGER refusen0 BEFORE INSERT ON `") + s.table +
                                       "` FOR EACH ROW IF NEW.`" + s.value +
                                       "` = 'N0' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'N0 refused'; END IF");
    clearlogs();
    s.set("N", "N0");
    EXPECT_TRUE(s.add()) << s.said();
    EXPECT_FALSE(s.flush()) << "the refusal answered stored";
    conn.Execute("DROP TRIGGER refusen0");
    const std::string table = s.table;
    if (table == "orders")
      addrow(o().orderrec.AutoJobnum, "ACC", "N", 20, "250101120000", "", "W0");
    else if (table == "jobs")
      second().Execute("INSERT INTO jobs (AutoJobnum, OrderId, JobData) VALUES (9, 'N', 'W0')");
    else if (table == "tray")
      second().Execute("INSERT INTO tray (TrayId, orderid) VALUES ('N', 'W0')");
    else
      second().Execute("INSERT INTO trace (OrderId, Jobnum, Tracedata) VALUES ('N', 9, 'W0')");
    // The same record saved again.
    clearlogs();
    const bool answered = s.save() && s.flush();
    EXPECT_FALSE(answered) << "written over another workstation's row";
    EXPECT_FALSE(s.said().empty()) << "not stored without a reason";
    EXPECT_EQ(alltext(s), "A=A0 B=B0 C=C0 N=W0 Z=- ") << s.said();
    if (answered || alltext(s) != "A=A0 B=B0 C=C0 N=W0 Z=- ") ++failed;
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

// ---- The record's row ----

TEST_F(RecordsRow, AChangeOrDeletionGoesOnlyToTheRowOfTheRecordsKey) {
  enum class Row { none, own };  // where the change must go: nowhere, or row A
  const struct Move {
    const char* name;
    Row row;
    bool atonce;  // only at flushcount 0 (an add held back by a count meets no server)
    std::function<void(const Shape&)> run;
  } moves[] = {
      {"an add that failed with the line down", Row::none, true,
       [this](const Shape& s) {
         s.set("N", "N0");
         proxy->Down();
         EXPECT_FALSE(s.add()) << "answered stored";
         proxy->Up();
       }},
      {"an add that failed in a lock wait", Row::none, true,
       [this](const Shape& s) {
         c().Execute("SET SESSION innodb_lock_wait_timeout = 1");
         second().Execute("START TRANSACTION");
         (void)second().Query(s.lockgap);
         s.set("N", "N0");
         EXPECT_FALSE(s.add()) << "answered stored";
         second().Execute("ROLLBACK");
       }},
      {"an add that failed with the session killed in a unit", Row::none, false,
       [this](const Shape& s) {
         c().Execute("START TRANSACTION");
         killsession();
         s.set("N", "N0");
         EXPECT_FALSE(s.add()) << "answered stored";
         testsupport::endunit(c());
       }},
      {"an add rolled back", Row::none, false,
       [this](const Shape& s) {
         c().Execute("START TRANSACTION");
         s.set("N", "N0");
         EXPECT_TRUE(s.add()) << s.said();
         c().Execute("ROLLBACK");
       }},
      {"a find that found none", Row::none, false,
       [](const Shape& s) {
         EXPECT_FALSE(s.find("Z"));
         s.set("Z", "Z0");
       }},
      {"a refresh", Row::own, false, [](const Shape& s) { EXPECT_TRUE(s.rereads[2]()); }},
      {"another selection", Row::own, false, [](const Shape& s) { EXPECT_TRUE(s.rereads[1]()); }},
      {"a walk", Row::own, false, [](const Shape& s) { s.walk(); }},
  };
  int failed = 0, cases = 0;
  const std::vector<Shape> all = shapes();
  for (const Shape& s : all) {
    for (const Move& m : moves) {
      for (const bool deletion : {false, true}) {
        for (const int fc : {0, 2}) {
          if (m.atonce && fc > 0) continue;
          SCOPED_TRACE(std::string(s.name) + ", after " + m.name + (deletion ? ", a deletion" : ", a change") +
                       ", flushcount " + std::to_string(fc));
          ++cases;
          if (!c().Connected()) db->reconnect();
          s.rows();
          ASSERT_TRUE(s.open(fc)) << s.said();
          // Row A found, read, changed and written, as the screen does before it enters another.
          ASSERT_TRUE(s.findread("A")) << s.said();
          s.setvalue("A1");
          ASSERT_TRUE(s.save() && s.flush()) << s.said();
          clearlogs();
          m.run(s);
          if (HasFatalFailure()) return;
          clearlogs();
          bool answered = false;
          if (deletion) {
            answered = s.remove() && s.flush();
          } else {
            s.setvalue("X1");
            answered = s.save() && s.flush();
          }
          const std::string a = m.row == Row::none ? "A1" : deletion ? "-" : "X1";
          const std::string want = "A=" + a + " B=B0 C=C0 N=- Z=- ";
          EXPECT_EQ(answered, m.row == Row::own) << s.said();
          if (!answered) {
            EXPECT_FALSE(s.said().empty()) << "not stored without a reason";
          }
          EXPECT_EQ(alltext(s), want) << "a row but the record's own was written";
          if (answered != (m.row == Row::own) || alltext(s) != want) ++failed;
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

// A find since the record was last read, added or written names the row the program means: a
// deletion goes to the row it found (never the record's, which the program moved off), or to none
// where it found none, answered so; a change of the record after a find of another row is refused
// until that row is read. Read after the find, the row read is the record's and both go there.
TEST_F(RecordsRow, AFindNotReadSinceNamesTheRowADeletionGoesTo) {
  const struct Step {
    const char* name;
    const char* find;  // the row the program finds
    bool read;         // and reads
    bool deletion;     // then deletes, else changes the record (its value X1) and saves
    const char* rows;  // the rows after, on the server
  } steps[] = {
      {"a find of another row, then a deletion", "B", false, true, "A=A1 B=- C=C0 N=- Z=- "},
      {"a find that found none, then a deletion", "Z", false, true, ""},
      {"a find that found none, then a change", "Z", false, false, ""},
      {"a find of another row, then a change", "B", false, false, ""},
      {"a find of the record's own row, then a change", "A", false, false, "A=X1 B=B0 C=C0 N=- Z=- "},
      {"a find of the record's own row, then a deletion", "A", false, true, "A=- B=B0 C=C0 N=- Z=- "},
      {"a find of another row read, then a deletion", "B", true, true, "A=A1 B=- C=C0 N=- Z=- "},
      {"a find of another row read, then a change", "B", true, false, "A=A1 B=X1 C=C0 N=- Z=- "},
  };
  const std::string unchanged = "A=A1 B=B0 C=C0 N=- Z=- ";
  int failed = 0, cases = 0;
  const std::vector<Shape> all = shapes();
  for (const Shape& s : all) {
    for (const Step& step : steps) {
      for (const int fc : {0, 2}) {
        SCOPED_TRACE(std::string(s.name) + ", " + step.name + ", flushcount " + std::to_string(fc));
        ++cases;
        s.rows();
        ASSERT_TRUE(s.open(fc)) << s.said();
        // Row A found, read, changed and written: the record the screen holds.
        ASSERT_TRUE(s.findread("A")) << s.said();
        s.setvalue("A1");
        ASSERT_TRUE(s.save() && s.flush()) << s.said();
        clearlogs();
        const bool found = step.read ? s.findread(step.find) : s.find(step.find);
        EXPECT_EQ(found, std::string(step.find) != "Z");
        bool answered = false;
        if (step.deletion) {
          answered = s.remove() && s.flush();
        } else {
          s.setvalue("X1");
          answered = s.save() && s.flush();
        }
        const bool done = *step.rows != 0;
        const std::string want = done ? step.rows : unchanged;
        EXPECT_EQ(answered, done) << s.said();
        if (!answered) {
          EXPECT_FALSE(s.said().empty()) << "not done without a reason";
        }
        EXPECT_EQ(alltext(s), want) << s.said();
        if (answered != done || alltext(s) != want) ++failed;
        if (HasFatalFailure()) return;
      }
    }
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

// Every call a program positions a store with is such a find: a deletion after it, the record not
// read since, goes to the row it stands on, or to none where it found none.
TEST_F(RecordsRow, EachFindOfAStoreNamesTheRowADeletionGoesTo) {
  TDBJobs& j = *dm->DBJobs;
  TDBTray& t = *dm->DBTray;
  TDBTrace& r = *dm->DBTrace;
  const struct Find {
    std::size_t shape;  // in shapes()
    const char* name;
    std::function<void()> of;  // of row B, or of none (Z)
    bool none;
  } finds[] = {
      {0, "findrecordbykey", [this] { (void)o().findrecordbykey(id("B")); }, false},
      {0, "findjobnum", [this] { (void)o().findjobnum(2); }, false},
      {0, "findjobnumbykey", [this] { (void)o().findjobnumbykey(2); }, false},
      {0, "findjobnum of none", [this] { (void)o().findjobnum(99); }, true},
      {0, "findnearest",
       [this] {
         ASSERT_TRUE(o().SetIndex("OrderID"));
         o().findnearest(id("B"));
       },
       false},
      {0, "findnearest without an index (it fails)", [this] { o().findnearest(id("B")); }, true},
      {0, "readOrderdataviaSQL", [this] { (void)o().readOrderdataviaSQL(id("B")); }, false},
      {0, "readOrderdataviaSQL of none", [this] { (void)o().readOrderdataviaSQL(id("Z")); }, true},
      {1, "findrecordbykey", [&j] { (void)j.findrecordbykey("B"); }, false},
      {1, "findjobnum", [&j] { (void)j.findjobnum(2); }, false},
      {1, "findjobnumbykey", [&j] { (void)j.findjobnumbykey(2); }, false},
      {1, "readjobnumviaSQL of none", [&j] { (void)j.readjobnumviaSQL(99); }, true},
      {1, "readjobdataviaSQL of none", [&j] { (void)j.readjobdataviaSQL("Z"); }, true},
      {2, "findrecord", [&t] { t.findrecord("B"); }, false},
      {2, "readtraydata", [&t] { (void)t.readtraydata("B"); }, false},
      {2, "readtraydata of none", [&t] { (void)t.readtraydata("Z"); }, true},
      {3, "findrecord", [&r] { (void)r.findrecord("B"); }, false},
      {3, "gettrace of none", [&r] { (void)r.gettrace("Z"); }, true},
  };
  int failed = 0;
  const std::vector<Shape> all = shapes();
  for (const Find& f : finds) {
    const Shape& s = all[f.shape];
    SCOPED_TRACE(std::string(s.name) + ", " + f.name);
    s.rows();
    ASSERT_TRUE(s.open(0)) << s.said();
    ASSERT_TRUE(s.findread("A")) << s.said();
    s.setvalue("A1");
    ASSERT_TRUE(s.save() && s.flush()) << s.said();
    clearlogs();
    f.of();
    const bool answered = s.remove() && s.flush();
    const std::string want = f.none ? "A=A1 B=B0 C=C0 N=- Z=- " : "A=A1 B=- C=C0 N=- Z=- ";
    EXPECT_EQ(answered, !f.none) << s.said();
    EXPECT_EQ(alltext(s), want) << s.said();
    if (answered == f.none || alltext(s) != want) ++failed;
  }
  RecordProperty("failed", failed);
}

// A change of a row the list does not hold goes to the database the list was read from, also
// after the program chose another database (USE) that holds a table of the same name.
TEST_F(RecordsRow, AChangeOfARowTheListDoesNotHoldGoesToTheListsDatabase) {
  const std::string other = dbname + "_other";
  conn.Execute("CREATE DATABASE " + platform::sql::ident(other));
  platform::SqlConnection there;
  there.Connect(sqltest::serverparams());
  there.SelectDatabase(other);
  struct Drop {
    platform::SqlConnection& c;
    std::string name;
    ~Drop() { c.Execute("DROP DATABASE IF EXISTS " + platform::sql::ident(name)); }
  } drop{there, other};
  sqltest::runscript(there, sqltest::labtablesfile());
  const std::vector<Shape> all = shapes();
  int failed = 0;
  for (const Shape& s : all) {
    for (const bool deletion : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (deletion ? ", a deletion" : ", a change"));
      s.rows();
      there.Execute(std::string("DELETE FROM `") + s.table + "`");
      there.Execute(std::string("INSERT INTO `") + s.table + "` SELECT * FROM " + platform::sql::ident(dbname) +
                    ".`" + s.table + "`");
      ASSERT_TRUE(s.open(0)) << s.said();
      ASSERT_TRUE(s.findread("A")) << s.said();
      ASSERT_TRUE(s.rereads[1]()) << s.said();
      c().Execute("USE " + platform::sql::ident(other));
      clearlogs();
      s.setvalue("X1");
      const bool answered = deletion ? s.remove() : s.save();
      const std::string told = s.said();
      c().Execute("USE " + platform::sql::ident(dbname));
      const std::string theirs = dbtest::onevalue(there, std::string("SELECT GROUP_CONCAT(`") + s.value + "`) FROM `" +
                                                             s.table + "` WHERE `" + s.key + "` = " +
                                                             q(s.table == std::string("orders") ? id("A") : "A"));
      EXPECT_EQ(theirs, "A0") << "the other database's row was written; " << told;
      EXPECT_EQ(valueon(s, "A"), answered ? (deletion ? "-" : "X1") : "A0") << told;
      if (!answered) {
        EXPECT_FALSE(told.empty());
      }
      if (theirs != "A0") ++failed;
    }
  }
  RecordProperty("failed", failed);
}

// The save of a trace (updatetrace) whose order's trace the list does not hold changes that trace
// on the server, never adds a second.
TEST_F(RecordsRow, ATraceSavedWhereTheListHoldsAnotherOrdersChangesItsOwn) {
  TDBTrace& r = *dm->DBTrace;
  const struct {
    const char* name;
    std::function<void()> read;
  } reads[] = {
      {"a trace read of another order", [&r] { (void)r.gettrace("B"); }},
      {"a list of another order's traces",
       [&r] {
         std::string keys = "\"B\"";
         r.readtraceorderidsfromastr(keys, "");
       }},
  };
  for (const auto& read : reads) {
    for (const int fc : {0, 2}) {
      SCOPED_TRACE(std::string(read.name) + ", flushcount " + std::to_string(fc));
      conn.Execute("DELETE FROM trace");
      conn.Execute("INSERT INTO trace (OrderId, Jobnum, Updated, Tracedata) VALUES ('A', 1, '250101', 'A0'), "
                   "('B', 2, '250101', 'B0')");
      r.flushcount = fc;
      read.read();
      r.clearerror();
      r.updatetrace("A", 1, "A1");
      EXPECT_TRUE(r.pp && r.close()) << r.loglist->Text();
      EXPECT_EQ(one("SELECT GROUP_CONCAT(Tracedata ORDER BY TraceId) FROM trace WHERE OrderId = 'A'"), "A1");
      EXPECT_EQ(one("SELECT GROUP_CONCAT(Tracedata) FROM trace WHERE OrderId = 'B'"), "B0");
    }
  }
}

// ---- Not known, then known ----

TEST_F(RecordsRow, AWriteAtOnceWhoseEndWasNotKnownIsOnTheServerOnceWhenSavedAgain) {
  const struct Save {
    const char* name;
    std::function<void()> rows;  // the rows, and the store's list read
    std::function<bool()> save;  // the program's save; its answer
    const char* count;                      // how often the save is on the server
    std::function<std::string()> said;
  } saves[] = {
      {"a new trace",
       [this] {
         conn.Execute("DELETE FROM trace");
         conn.Execute("INSERT INTO trace (OrderId, Jobnum, Tracedata) VALUES ('B', 2, 'B0')");
         dm->DBTrace->flushcount = 0;
         ASSERT_GE(dm->DBTrace->readtraces(0, 999999, 0), 0);
       },
       [this] {
         dm->DBTrace->clearerror();
         dm->DBTrace->updatetrace("N", 5, "TN");
         return dm->DBTrace->pp;
       },
       "SELECT COUNT(*) FROM trace WHERE OrderId = 'N' AND Tracedata = 'TN'",
       [this] { return dm->DBTrace->loglist->Text(); }},
      {"a new tray",
       [this] {
         conn.Execute("DELETE FROM tray");
         conn.Execute("INSERT INTO tray (TrayId, orderid) VALUES ('B', 'B0')");
         dm->DBTray->flushcount = 0;
         ASSERT_TRUE(dm->QZRTrayds.RunSQLstr(dm->cdsTray, "SELECT * FROM `tray`").empty());
       },
       [this] {
         StringList errors;
         dm->DBTray->clearerror();
         dm->DBTray->updatetray("N", "ON", errors);
         return dm->DBTray->pp && errors.Count() == 0;
       },
       "SELECT COUNT(*) FROM tray WHERE TrayId = 'N' AND orderid = 'ON'",
       [this] { return dm->DBTray->loglist.Text(); }},
      {"an order's status",
       [this] {
         conn.Execute("DELETE FROM orders");
         addrow(1, "ACC", "A", 20, "250101120000", "", "T1");
         o().flushcount = 0;
         ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0);
         ASSERT_TRUE(o().findrecord(id("A")));
         o().readrecord();
         o().orderrec.OrderStatus = 30;
       },
       [this] {
         o().updaterecord();
         return o().pp;
       },
       "SELECT COUNT(*) FROM orders WHERE AutoJobnum = 1 AND OrderStatus = 30 AND JobTray = 'T1'",
       [this] { return o().loglist.Text(); }},
      {"an order's status, where the list does not hold the order",
       [this] {
         conn.Execute("DELETE FROM orders");
         addrow(1, "ACC", "A", 20, "250101120000", "", "T1");
         addrow(2, "ACC", "B", 20, "250101120000", "", "T2");
         o().flushcount = 0;
         ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0);
         ASSERT_TRUE(o().findrecord(id("A")));
         o().readrecord();
         ASSERT_GE(o().runsql("select * from orders where Reference = 'B'"), 0);
         o().orderrec.OrderStatus = 30;
       },
       [this] {
         o().updaterecord();
         return o().pp;
       },
       "SELECT COUNT(*) FROM orders WHERE AutoJobnum = 1 AND OrderStatus = 30 AND JobTray = 'T1'",
       [this] { return o().loglist.Text(); }},
      {"a trace, where the list holds another order's",
       [this] {
         conn.Execute("DELETE FROM trace");
         conn.Execute("INSERT INTO trace (OrderId, Jobnum, Tracedata) VALUES ('A', 1, 'A0'), ('B', 2, 'B0')");
         dm->DBTrace->flushcount = 0;
         std::string keys = "\"B\"";
         dm->DBTrace->readtraceorderidsfromastr(keys, "");
       },
       [this] {
         dm->DBTrace->clearerror();
         dm->DBTrace->updatetrace("A", 1, "A1");
         return dm->DBTrace->pp;
       },
       "SELECT IF(COUNT(*) = 1, SUM(Tracedata = 'A1'), 9) FROM trace WHERE OrderId = 'A'",
       [this] { return dm->DBTrace->loglist->Text(); }},
      {"a new order",
       [this] {
         conn.Execute("DELETE FROM orders");
         setcounter("1000");
         o().flushcount = 0;
         ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0);
         neworder("ACC", "N", 20);
         o().orderrec.JobTray = "TN";
       },
       [this] {
         o().addrecord();
         return o().pp;
       },
       "SELECT COUNT(*) FROM orders WHERE AccountNo = 'ACC' AND Reference = 'N' AND JobTray = 'TN'",
       [this] { return o().loglist.Text(); }},
  };
  int failed = 0, cases = 0;
  for (const bool lab : {false, true}) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    usedatabase(viaproxy(user, password));
    for (const Save& s : saves) {
      for (const bool committed : {true, false}) {
        SCOPED_TRACE(std::string(s.name) + (committed ? ", in fact committed" : ", in fact not committed") +
                     (lab ? ", the lab account" : ", the full account"));
        ++cases;
        if (!c().Connected()) db->reconnect();
        s.rows();
        if (HasFatalFailure()) return;
        clearlogs();
        proxy->Arm(committed ? sqltest::CutProxy::Cut::AfterCommit : sqltest::CutProxy::Cut::BeforeCommit);
        proxy->AwayAfterCut(60000);
        EXPECT_FALSE(s.save()) << "answered stored";
        EXPECT_TRUE(proxy->Cutdone());
        const std::string first = s.said();
        EXPECT_NE(first.find("not known whether stored"), std::string::npos) << first;
        proxy->Up();
        clearlogs();
        // The same saved again, with the server back.
        const bool again = s.save();
        const std::string told = s.said();
        EXPECT_TRUE(again) << told;
        EXPECT_EQ(one(s.count), "1") << "not on the server once; " << told;
        // That call tells which it was.
        const bool toldstored = told.find("Stored (the answer to its write was lost)") != std::string::npos ||
                                told.find("is stored; the answer to its COMMIT was lost") != std::string::npos;
        const bool toldnot = told.find("Not stored (the answer to its write was lost)") != std::string::npos ||
                             told.find("was not stored") != std::string::npos;
        EXPECT_EQ(toldstored, committed) << told;
        EXPECT_EQ(toldnot, !committed) << told;
        if (!again || one(s.count) != "1" || toldstored != committed || toldnot != !committed) ++failed;
      }
    }
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

// A new order added in the program's own unit (START TRANSACTION, or autocommit off) whose
// COMMIT answer is lost, in fact committed and in fact not; the line back, the program enters its
// unit again and adds the same order (the record its screen holds), then commits. The add is
// answered stored and that call tells which it was; the order is on the server once, under one job
// number; and nothing of the library's ends the program's unit meanwhile (no COMMIT, no ROLLBACK,
// no START of its own between the program's start of the unit and its COMMIT).
TEST_F(RecordsRow, ANewOrderWhoseUnitsCommitAnswerWasLostIsChangedWhenAddedAgain) {
  int failed = 0, cases = 0;
  for (const bool lab : {false, true}) {
    const auto [user, password] = useaccount(lab ? dbtest::LabAccountRights : nullptr);
    for (const bool acoff : {false, true}) {
      usedatabase(viaproxy(user, password));
      if (acoff) c().Execute("SET autocommit = 0");
      for (const bool committed : {true, false}) {
        SCOPED_TRACE(std::string(acoff ? "autocommit off" : "START TRANSACTION") +
                     (committed ? ", in fact committed" : ", in fact not committed") +
                     (lab ? ", the lab account" : ", the full account"));
        ++cases;
        const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        conn.Execute("DELETE FROM orders");
        setcounter("1000");
        o().flushcount = 0;
        ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
        c().Execute(acoff ? "COMMIT" : "START TRANSACTION");
        neworder("ACC", "N", 20);
        o().orderrec.JobTray = "TN";
        clearlogs();
        o().addrecord();
        EXPECT_TRUE(o().pp) << said();
        proxy->Arm(committed ? sqltest::CutProxy::Cut::AfterCommit : sqltest::CutProxy::Cut::BeforeCommit);
        proxy->AwayAfterCut(60000);
        EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
        EXPECT_TRUE(proxy->Cutdone());
        proxy->Up();
        // The program's unit again, the same order added.
        if (!acoff) c().Execute("START TRANSACTION");
        std::vector<std::string> sent;
        c().SetTracer([&sent](const std::string& s) { sent.push_back(s); });
        clearlogs();
        o().addrecord();
        c().SetTracer(nullptr);
        const std::string told = said();
        EXPECT_TRUE(o().pp) << told;
        for (const std::string& s : sent) {
          const bool ends = s == "COMMIT" || s.rfind("START", 0) == 0 ||
                            (s.rfind("ROLLBACK", 0) == 0 && s.rfind("ROLLBACK TO SAVEPOINT jarlib$", 0) != 0);
          EXPECT_FALSE(ends) << "the library sent " << s << " inside the program's unit";
        }
        EXPECT_NO_THROW(c().Execute("COMMIT"));
        EXPECT_EQ(one("SELECT COUNT(*) FROM orders WHERE AccountNo = 'ACC' AND Reference = 'N' AND JobTray = 'TN'"), "1")
            << told;
        EXPECT_EQ(one("SELECT COUNT(*) FROM orders"), "1") << "another row under the same order";
        const bool toldstored = told.find("is stored; the answer to its COMMIT was lost") != std::string::npos;
        const bool toldnot = told.find("was not stored") != std::string::npos;
        EXPECT_EQ(toldstored, committed) << told;
        EXPECT_EQ(toldnot, !committed) << told;
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before) ++failed;
      }
    }
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

// The same, with the order screen still on the order: after the lost answer it changes the order
// (a status and a tray, answered stored), and then the order is entered again as it was first
// entered. The order on the server is as entered again: the change the store took since counts,
// not the add.
TEST_F(RecordsRow, AnOrderChangedAfterItsUnitsCommitAnswerWasLostIsAsEnteredAgain) {
  int failed = 0, cases = 0;
  for (const bool acoff : {false, true}) {
    const auto [user, password] = useaccount(nullptr);
    usedatabase(viaproxy(user, password));
    if (acoff) c().Execute("SET autocommit = 0");
    SCOPED_TRACE(acoff ? "autocommit off" : "START TRANSACTION");
    ++cases;
    const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    conn.Execute("DELETE FROM orders");
    setcounter("1000");
    o().flushcount = 0;
    ASSERT_GE(o().runsql("select * from orders where AccountNo = 'ACC'"), 0) << said();
    c().Execute(acoff ? "COMMIT" : "START TRANSACTION");
    neworder("ACC", "N", 20);
    o().orderrec.JobTray = "TN";
    const tdborderrec entered = o().orderrec;
    o().addrecord();
    EXPECT_TRUE(o().pp) << said();
    proxy->Arm(sqltest::CutProxy::Cut::AfterCommit);
    proxy->AwayAfterCut(60000);
    EXPECT_THROW(c().Execute("COMMIT"), platform::SqlError);
    proxy->Up();
    // The screen still on the order: a status and a tray, in a unit of the program's.
    if (!acoff) c().Execute("START TRANSACTION");
    o().orderrec.OrderStatus = 71;
    o().orderrec.JobTray = "RB";
    o().updaterecord();
    EXPECT_TRUE(o().pp) << said();
    EXPECT_NO_THROW(c().Execute("COMMIT"));
    EXPECT_EQ(one("SELECT CONCAT(OrderStatus, ' ', JobTray) FROM orders WHERE Reference = 'N'"), "71 RB");
    // The order entered again as first entered.
    if (!acoff) c().Execute("START TRANSACTION");
    o().cleardborder();
    o().orderrec = entered;
    clearlogs();
    o().addrecord();
    EXPECT_TRUE(o().pp) << said();
    EXPECT_NO_THROW(c().Execute("COMMIT"));
    EXPECT_EQ(one("SELECT CONCAT(COUNT(*), ' ', MIN(OrderStatus), ' ', MIN(JobTray)) FROM orders"), "1 20 TN")
        << said();
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before) ++failed;
  }
  RecordProperty("cases", cases);
  RecordProperty("failed", failed);
}

}  // namespace recordsrow
