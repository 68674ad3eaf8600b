// Two workstations of one lab, one after the other on the same database, driven by a seeded
// random run of a few hundred units of work. Each unit runs on one workstation: it opens a
// transaction (or works in autocommit), does one to three steps — a new order, a status change
// of an order its store holds, a stock issue — and ends the transaction in one of the ways a
// lab's own code ends one: COMMIT or ROLLBACK in words, inside a procedure, or through EXECUTE
// IMMEDIATE. Now and then the workstation's next read loses its answer: its session is killed
// as the read goes out (inside the unit or after it, on a read of the engine or the store). The
// test keeps its own ledger of what
// each unit did and whether its end committed (known from the words of the end; a unit whose
// transaction such a fault took with its session did not), and at every checkpoint, once both
// stores are flushed,
// the server holds exactly what the ledger says: every order answered stored in a unit that
// committed is stored once under its job number with the status of its last committed change,
// nothing of a unit that did not commit is stored, the job-number counter stands at the highest
// stored job number with no number stored twice, and every stock level is the sum of its
// stored movements, each movement under a number of its own.
//
// A store keeps the rows it read and wrote until the program reads them again: after a unit that
// did not commit it still shows an order as that unit changed it. A status change of such an order
// is stored where the server still holds the row as the store does, or answered not stored naming
// the order's row ("changed since it was read"); the program then reads the orders again and makes
// the change again, which is stored. A change of an order the store holds as the server does is
// never refused. A change a store holds back of an order it may hold otherwise than the server
// is written at once, so its answer is the step's. A read of the orders that a fault cut leaves
// the store without rows: the program reads them again before its next unit there.
//
// Workstation A is the data application object's connection (the stock engine lives there, one
// per program) with an order store at flushcount 2 over the same connection. Workstation B is a
// database object of its own with an order store at flushcount 0; its stock movements are written
// through the table layer (the movement table at flushcount 2, the item's level at once, both in
// a transaction of their own or under a savepoint in the unit's), as a careful second program
// without the engine would. The lab data module is one per program: the test
// points it at the workstation whose store it drives before each use.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/qzrstrings.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrorder.h"
#include "tables/zyinvheader.h"
#include "tables/zyinvtx.h"
#include "tests/inventory/inventorytest.h"
#include "tests/support/unitends.h"

namespace twoworkstations {

using inventorytest::InventoryTest;

constexpr int StartLevel = 5000;
const std::vector<std::string> Codes = {"L-ABC65+01.25+00.75", "L-ABC65+02.00+00.50",
                                        "L-ABC65-01.75+01.00", "L-ABC65+00.50+00.25"};
constexpr int FlushA = 2;    // the order store of workstation A
constexpr int FlushB = 0;    // the order store of workstation B
constexpr int FlushTxB = 2;  // the movement table of workstation B

// How a unit ends: the statement its caller sends, and whether the transaction committed
// (read from the words alone). Autocommit units send none: each step commits on its own.
struct Ending {
  const char* sql;  // nullptr: autocommit, no transaction
  bool commits;
};
const std::vector<Ending> Endings = {
    {"COMMIT", true},
    {"ROLLBACK", false},
    {"CALL labcommit()", true},
    {"CALL labrollback()", false},
    {"EXECUTE IMMEDIATE 'COMMIT'", true},
    {"EXECUTE IMMEDIATE 'ROLLBACK'", false},
    {nullptr, true},
};
const Ending* ending(const char* sql) {
  for (const Ending& e : Endings)
    if ((!sql && !e.sql) || (sql && e.sql && std::string(sql) == e.sql)) return &e;
  return nullptr;
}

enum class StepKind { NewOrder, Status, Issue };

// A step as planned: a new order with its status, a status for an order (by the reference it
// was made with), or an issue of a quantity of a code.
struct Planned {
  StepKind kind = StepKind::NewOrder;
  std::string target;  // the reference of the order a status change is for
  std::string code;
  int qty = 0;
  int status = 0;
};
Planned neworder(int status) { return {StepKind::NewOrder, "", "", 0, status}; }
Planned setstatus(const std::string& ref, int status) {
  return {StepKind::Status, ref, "", 0, status};
}
Planned issue(int code, int qty) { return {StepKind::Issue, "", Codes[code], qty, 0}; }

struct Plan {
  char station = 'A';
  const Ending* end = nullptr;
  std::vector<Planned> steps;
};

// A step as done, with what the library answered.
struct Step {
  StepKind kind = StepKind::NewOrder;
  std::string ref;  // the order's reference (a status change: the order's), or the movement's
  std::string id;   // the order's id
  std::string code;
  jobnumber job = 0;
  int status = 0;
  int qty = 0;
  std::int64_t number = 0;  // the movement's number
  bool answered = false;    // answered stored / written
  std::string note;         // what the library said when it did not answer so
  // The store refused the change of an order it held as changed in a unit that did not commit,
  // naming its row, and the change was made again after the store read the orders again.
  bool again = false;
};

struct Unit {
  int n = 0;
  char station = 'A';
  const Ending* end = nullptr;
  std::vector<Step> steps;
  bool faulted = false;  // a fault the test made landed in the unit
  bool lost = false;     // its transaction went with its session: the end was refused
  bool committed() const { return end->commits && !lost; }
  std::string line() const {
    std::ostringstream s;
    s << "unit " << n << " on " << station << (end->sql ? ": START TRANSACTION" : ": autocommit");
    for (const Step& t : steps) {
      s << " | ";
      switch (t.kind) {
        case StepKind::NewOrder:
          s << "new order " << t.ref << " status " << t.status << " -> job " << t.job;
          break;
        case StepKind::Status:
          s << "status of " << t.ref << " (job " << t.job << ") -> " << t.status;
          break;
        case StepKind::Issue:
          s << "issue " << t.code << " x" << t.qty << " ref " << t.ref << " (number " << t.number
            << ")";
          break;
      }
      if (t.again) s << " (refused as changed since read, made again after a read)";
      if (!t.answered) s << " ANSWERED NOT STORED: " << t.note;
    }
    s << " | " << (end->sql ? end->sql : "(no end)") << (faulted ? " (a fault landed)" : "")
      << (lost ? " (the transaction was lost with its session)" : "") << " => "
      << (committed() ? "committed" : "rolled back");
    return s.str();
  }
};

// What the server must hold for an order the ledger knows.
struct OrderTruth {
  char station = 'A';
  std::string id;
  jobnumber job = 0;
  int status = 0;
  bool stored = false;  // made in a unit that committed
  int made = 0;         // the unit that made it
  int changed = 0;      // the unit of its last committed status change (0: none)
};

struct MovementTruth {
  std::string code;
  int qty = 0;
  std::int64_t number = 0;
  bool stored = false;
  int unit = 0;
};

class TwoWorkstations : public InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    eng = &engine();
    for (const std::string& c : Codes) addrow(c, StartLevel);
    conn.Execute("CREATE PROCEDURE labcommit() COMMIT");
    conn.Execute("CREATE PROCEDURE labrollback() ROLLBACK");
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', '1000')");
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextInvennum', '0')");
    // Workstation A: the engine's connection and an order store over it.
    dmA = openmodule(*app->dbobj, FlushA);
    // Workstation B: a connection of its own; the stock tables opened after it use it.
    dbB = station();
    dmB = openmodule(*dbB, FlushB);
    headerB = std::make_unique<tzyinvheader>();
    ASSERT_TRUE(headerB->openprimary(dbname)) << globaljarerror->errormess;
    txB = std::make_unique<tzyinvtx>();
    ASSERT_TRUE(txB->openprimary(dbname)) << globaljarerror->errormess;
    ASSERT_EQ(headerB->mysqldb, dbB.get());
    ASSERT_EQ(txB->mysqldb, dbB.get());
    txB->flushcount = FlushTxB;
  }
  void TearDown() override {
    disarm();
    QZRDataModule = nullptr;
    dmA.reset();
    dmB.reset();
    if (txB) txB->close();
    if (headerB) headerB->close();
    txB.reset();
    headerB.reset();
    dbB.reset();
    InventoryTest::TearDown();
  }

  // The lab data module of a workstation over its database object, the orders read in.
  std::unique_ptr<TQZRDataModule> openmodule(tMysqlJardatabase& on, int flushcount) {
    auto m = std::make_unique<TQZRDataModule>();
    QZRDataModule = m.get();
    EXPECT_TRUE(m->opendatabase(on)) << m->sqlerrorlist.Text();
    m->DBOrder->logging = false;
    EXPECT_GE(m->DBOrder->runsql("select * from orders"), 0);
    m->DBOrder->flushcount = flushcount;
    return m;
  }
  TDBorder& store(char station) {
    TQZRDataModule& m = station == 'A' ? *dmA : *dmB;
    QZRDataModule = &m;  // the program's one module is the workstation's own
    return *m.DBOrder;
  }
  platform::SqlConnection& connection(char station) {
    return station == 'A' ? *app->dbobj->connection : *dbB->connectioninuse();
  }
  // The references of the orders a workstation's store holds after the units so far: those
  // made in units that committed.
  std::vector<std::string> held(char station) const {
    std::vector<std::string> out;
    for (const auto& [ref, t] : orders)
      if (t.station == station && t.stored) out.push_back(ref);
    return out;
  }

  // ---- The steps -------------------------------------------------------------------------

  Step donew(char st, const std::string& ref, int status) {
    TDBorder& o = store(st);
    Step s;
    s.kind = StepKind::NewOrder;
    s.ref = ref;
    o.cleardborder();
    o.orderrec.Accountno = std::string("W") + st;
    o.orderrec.Reference = ref;
    o.orderrec.OrderStatus = status;
    o.orderrec.EnteredDate = "250101120000";
    o.orderrec.OrderId = o.makeorderid();
    s.id = o.orderrec.OrderId;
    s.status = status;
    o.addrecord();
    s.answered = o.pp;
    s.job = o.orderrec.AutoJobnum;
    if (!o.pp) s.note = o.perrmess;
    return s;
  }
  Step dostatus(char st, const std::string& ref, const std::string& id, int status) {
    TDBorder& o = store(st);
    Step s;
    s.kind = StepKind::Status;
    s.ref = ref;
    s.id = id;
    s.status = status;
    // The store may hold the order otherwise than the server: a change it would hold back is
    // written at once, so that what the server says of it is this step's answer.
    const bool maydiffer = unsure[st].count(ref) > 0;
    auto change = [&] {
      if (!o.findrecord(id)) {
        s.note = "the store does not hold the order";
        return false;
      }
      o.readrecord();
      s.job = o.orderrec.AutoJobnum;
      o.orderrec.OrderStatus = status;
      o.updaterecord();
      if (o.pp && maydiffer && o.flushcount > 0) {
        const int keep = o.flushcount;
        (void)o.forceflush();
        o.flushcount = keep;
      }
      if (!o.pp) s.note = o.perrmess;
      return o.pp;
    };
    s.answered = change();
    const std::string named = "The row of table orders with OrderID '" + id + "' changed since it was read";
    if (s.answered || s.note.find(named + "; it is not stored") == std::string::npos) {
      if (s.answered) unsure[st].erase(ref);
      return s;
    }
    // Refused naming the order's row: only an order the store may hold otherwise than the
    // server. Read again, the store holds what the server does, and the change is stored.
    if (!maydiffer)
      ADD_FAILURE() << "the change of order " << ref << ", which the store holds as the server does, "
                    << "was refused: " << s.note;
    s.again = true;
    if (!readorders(st)) {
      s.note = "the orders could not be read again: " + o.perrmess;
      return s;
    }
    s.note.clear();
    s.answered = change();
    if (s.answered) ++madeagain;
    return s;
  }
  // The program reads the orders of a workstation's store again: true when it did. A read that
  // failed (a fault inside the unit leaves its transaction refused) leaves the store without rows;
  // the program reads again before its next unit there.
  bool readorders(char st) {
    TDBorder& o = store(st);
    o.clearerror();
    unread[st] = o.runsql("select * from orders") < 0;
    if (!unread[st]) unsure[st].clear();
    return !unread[st];
  }

  Step doissue(char st, const std::string& ref, const std::string& code, int qty) {
    Step s;
    s.kind = StepKind::Issue;
    s.ref = ref;
    s.code = code;
    s.qty = qty;
    if (st == 'A') {
      eng->Txerrlog->Clear();
      std::int64_t n = 0;
      s.answered = eng->Setstockissue(n, code, qty, ref, "SUPA", "");
      s.number = n;
      if (!s.answered) s.note = eng->Txerrlog->Text();
      return s;
    }
    // The table layer on B: the number drawn under the counter row's lock, the level changed,
    // the movement row added (held back by the table's count). The three go together, as a
    // careful program writes them: in a transaction of their own in autocommit, under a
    // savepoint inside the unit's, so that a step answered not stored leaves nothing.
    platform::SqlConnection& c = connection('B');
    // A unit's transaction lost with its session is still the unit's, to be ended by it.
    const bool own = !c.InTransaction() && !c.TransactionLost();
    auto undo = [&](const std::string& why) {
      s.note = why;
      try {
        if (own)
          c.Execute("ROLLBACK");
        else if (c.InTransaction())
          c.Execute("ROLLBACK TO SAVEPOINT issue");
      } catch (const std::exception& e) {
        s.note += "; not undone: " + std::string(e.what());
      }
    };
    try {
      c.Execute(own ? "START TRANSACTION" : "SAVEPOINT issue");
      c.Execute("UPDATE settings SET Setting = LAST_INSERT_ID(CAST(Setting AS SIGNED) + 1) "
                "WHERE IDField = 'NextInvennum'");
      s.number = static_cast<std::int64_t>(c.LastInsertId());
    } catch (const std::exception& e) {
      undo(std::string("number: ") + e.what());
      return s;
    }
    if (!headerB->readcode(code)) {
      undo("no stock row: " + globaljarerror->errormess);
      return s;
    }
    headerB->d.currlevel -= qty;
    const int newlevel = headerB->d.currlevel;
    if (!headerB->updatedata()) {
      undo("level: " + globaljarerror->errormess);
      return s;
    }
    txB->cleardata();
    txB->d.prodcode = code;
    txB->d.txtype = u'I';
    txB->d.Txnum = static_cast<int>(s.number);
    txB->d.Qty = qty;
    txB->d.NewLevel = newlevel;
    txB->d.Reference = ref;
    txB->d.Supplier = "SUPB";
    txB->d.OperatorID = "bob";
    txB->settxlinenum(txB->d.Txnum);
    if (!txB->adddata()) {
      undo("movement: " + globaljarerror->errormess);
      return s;
    }
    try {
      if (own) c.Execute("COMMIT");
    } catch (const std::exception& e) {
      undo(std::string("commit: ") + e.what());
      return s;
    }
    s.answered = true;
    return s;
  }

  // ---- A unit ----------------------------------------------------------------------------

  // Runs the next unit (its steps' references are "U<unit>.<step>") and books it in the
  // ledger by the words of its end. next, when given, plans each step from what the store
  // holds at that point (the orders of its committed units and of this one).
  void rununit(Plan p, const std::function<Planned(const std::vector<std::string>&)>& next = {},
               int randomsteps = 0) {
    Unit u;
    u.n = static_cast<int>(ledger.size()) + 1;
    u.station = p.station;
    u.end = p.end;
    platform::SqlConnection& c = connection(u.station);
    if (unread[u.station]) (void)readorders(u.station);
    if (u.end->sql) c.Execute("START TRANSACTION");
    std::vector<std::string> holds = held(u.station);
    const int steps = next ? randomsteps : static_cast<int>(p.steps.size());
    for (int i = 0; i < steps; ++i) {
      const Planned w = next ? next(holds) : p.steps[static_cast<std::size_t>(i)];
      const std::string ref = "U" + std::to_string(u.n) + "." + std::to_string(i + 1);
      Step s;
      switch (w.kind) {
        case StepKind::NewOrder:
          s = donew(u.station, ref, w.status);
          if (s.answered) {
            holds.push_back(ref);
            ids[ref] = s.id;
          }
          break;
        case StepKind::Status:
          s = dostatus(u.station, w.target, ids[w.target], w.status);
          break;
        case StepKind::Issue:
          s = doissue(u.station, ref, w.code, w.qty);
          break;
      }
      u.steps.push_back(s);
    }
    if (u.end->sql) {
      // A fault took the unit's transaction with its session: it did not commit, its end is
      // refused (a COMMIT fails with the reason and ends it), and a ROLLBACK ends it.
      u.lost = c.TransactionLost();
      try {
        c.Execute(u.end->sql);
        // An end inside a procedure: committed there, the caller's ROLLBACK ends the unit, failing
        // so; rolled back there, the unit is one the server undid, which its ROLLBACK ends.
        if (c.TransactionEndedUnseen() || c.TransactionUndone()) testsupport::endunit(c);
      } catch (const platform::SqlError& e) {
        // A fault that landed as the end went out (on a read the library makes around a CALL)
        // took the transaction with the session: the end was refused.
        if (!u.lost && faulted_ && c.TransactionLost()) u.lost = true;
        if (!u.lost) ADD_FAILURE() << "the end failed: " << e.what() << "\n  " << u.line();
        testsupport::endunit(c);
      }
    }
    u.faulted = faulted_;
    faulted_ = false;
    EXPECT_FALSE(c.InTransaction()) << u.line();
    // The ledger: what the unit left, from the words of its end. A step answered not stored
    // must leave nothing.
    for (const Step& s : u.steps) {
      if (!s.answered && !u.faulted)
        ADD_FAILURE() << (seed ? "seed " + std::to_string(seed) : std::string("scripted units"))
                      << ": a step answered not stored, with no fault made:\n  " << u.line();
      const bool kept = s.answered && u.committed();
      // The store keeps its row of an order as a unit that did not commit changed it, or as a
      // change answered not stored may have left it, until it reads the orders again.
      if (s.kind == StepKind::Status && (!kept || !s.answered)) unsure[u.station].insert(s.ref);
      switch (s.kind) {
        case StepKind::NewOrder:
          orders[s.ref] = OrderTruth{u.station, s.id, s.job, s.status, kept, u.n, 0};
          break;
        case StepKind::Status:
          if (kept) {
            orders[s.ref].status = s.status;
            orders[s.ref].changed = u.n;
          }
          break;
        case StepKind::Issue:
          movements[s.ref] = MovementTruth{s.code, s.qty, s.number, kept, u.n};
          break;
      }
    }
    ledger.push_back(u);
  }

  // ---- Checkpoints -----------------------------------------------------------------------

  std::string ledgertext(int from, int to, const std::set<int>& also) const {
    std::string out;
    for (const Unit& u : ledger)
      if ((u.n > from && u.n <= to) || also.count(u.n)) out += "  " + u.line() + "\n";
    return out;
  }

  // Flushes both stores and compares the server with the ledger: the differences, each
  // naming the units it concerns in named.
  std::vector<std::string> differences(std::set<int>& named) {
    std::vector<std::string> wrong;
    for (char st : {'A', 'B'}) {
      TDBorder& o = store(st);
      const int keep = o.flushcount;  // a forced flush leaves the store at 0
      if (!o.forceflush()) wrong.push_back(std::string("forceflush of ") + st + ": " + o.perrmess);
      o.flushcount = keep;
      if (connection(st).InTransaction())
        wrong.push_back(std::string("workstation ") + st + " still in a transaction");
    }
    if (!txB->forceflush()) wrong.push_back("forceflush of B's movements: " + txB->lasterrmess());

    // Orders: each stored once, under its job number, with its last committed status.
    std::map<std::string, std::pair<jobnumber, int>> onserver;
    std::map<jobnumber, int> jobs;
    jobnumber highest = 0;
    {
      const auto r = conn.Query("SELECT OrderID, AutoJobnum, OrderStatus FROM orders");
      for (int i = 0; i < r.RowCount(); ++i) {
        const std::string id = platform::trimmed(r.Text(i, 0));
        const jobnumber job = std::stoll(r.Text(i, 1));
        if (onserver.count(id))
          wrong.push_back("order " + id + " stored twice (jobs " +
                          std::to_string(onserver[id].first) + " and " + std::to_string(job) + ")");
        onserver[id] = {job, std::stoi(r.Text(i, 2))};
        if (++jobs[job] == 2)
          wrong.push_back("job number " + std::to_string(job) + " stored twice");
        highest = std::max(highest, job);
      }
    }
    std::set<std::string> known;
    for (const auto& [ref, t] : orders) {
      const std::string key = platform::trimmed(t.id);
      known.insert(key);
      const auto it = onserver.find(key);
      const std::string what = "order " + key + " (job " + std::to_string(t.job) +
                               ", made in unit " + std::to_string(t.made) + ")";
      if (t.stored) {
        if (it == onserver.end()) {
          wrong.push_back(what + " committed but not stored");
          named.insert(t.made);
        } else if (it->second.first != t.job || it->second.second != t.status) {
          const std::string last =
              t.changed ? "in unit " + std::to_string(t.changed) : std::string("none");
          wrong.push_back(what + " stored as job " + std::to_string(it->second.first) +
                          " status " + std::to_string(it->second.second) +
                          "; the ledger says status " + std::to_string(t.status) +
                          " (last committed change " + last + ")");
          named.insert(t.made);
          if (t.changed) named.insert(t.changed);
        }
      } else if (it != onserver.end()) {
        wrong.push_back(what + ", which did not commit, is stored as job " +
                        std::to_string(it->second.first));
        named.insert(t.made);
      }
    }
    for (const auto& [id, row] : onserver)
      if (!known.count(id))
        wrong.push_back("order " + id + " (job " + std::to_string(row.first) +
                        ") stored, unknown to the ledger");
    const std::string counter = one("SELECT Setting FROM settings WHERE IDField = 'NextNum'");
    if (counter != std::to_string(highest == 0 ? 1000 : highest))
      wrong.push_back("the job-number counter stands at " + counter +
                      ", the highest stored job number is " + std::to_string(highest));

    // Stock: each level the sum of its stored movements, each movement once under its number.
    std::map<std::string, long long> sums;
    std::map<std::string, int> byref;
    std::map<std::string, std::int64_t> refnumber;
    std::map<std::int64_t, std::string> numbers;
    {
      const auto r = conn.Query("SELECT Code, TxNum, Quantity, Reference, TxType FROM inv_tx");
      for (int i = 0; i < r.RowCount(); ++i) {
        const std::string key = r.Text(i, 0), ref = r.Text(i, 3);
        const std::int64_t number = std::stoll(r.Text(i, 1));
        std::string code;
        for (const std::string& c : Codes)
          if (key.rfind(uppertext(c), 0) == 0) code = c;
        if (code.empty() || r.Text(i, 4) != "I") {
          wrong.push_back("movement " + key + " " + r.Text(i, 4) + " unknown to the ledger");
          continue;
        }
        sums[code] += std::stoll(r.Text(i, 2));
        ++byref[ref];
        refnumber[ref] = number;
        if (numbers.count(number))
          wrong.push_back("movement number " + std::to_string(number) + " stored twice (refs " +
                          numbers[number] + " and " + ref + ")");
        numbers[number] = ref;
      }
    }
    for (const std::string& c : Codes) {
      const int stored = level(c);
      if (stored != StartLevel - sums[c])
        wrong.push_back("level of " + c + " is " + std::to_string(stored) + "; " +
                        std::to_string(StartLevel) + " less its stored movements (" +
                        std::to_string(sums[c]) + ") is " + std::to_string(StartLevel - sums[c]));
    }
    for (const auto& [ref, t] : movements) {
      const int n = byref.count(ref) ? byref[ref] : 0;
      if (n != (t.stored ? 1 : 0)) {
        wrong.push_back("movement " + ref + " (" + t.code + " x" + std::to_string(t.qty) +
                        ", number " + std::to_string(t.number) + ") stored " + std::to_string(n) +
                        " times; the ledger says " + (t.stored ? "once" : "never"));
        named.insert(t.unit);
      } else if (t.stored && refnumber[ref] != t.number) {
        wrong.push_back("movement " + ref + " stored under number " +
                        std::to_string(refnumber[ref]) + ", answered " + std::to_string(t.number));
        named.insert(t.unit);
      }
    }
    for (const auto& [ref, n] : byref)
      if (!movements.count(ref))
        wrong.push_back("movement " + ref + " stored, unknown to the ledger");
    return wrong;
  }

  // A checkpoint after the units so far; false (the failure reported with the ledger since
  // the last good checkpoint and the units the differences name) at the first difference.
  bool checkpoint() {
    disarm();
    const int upto = static_cast<int>(ledger.size());
    std::set<int> named;
    const std::vector<std::string> wrong = differences(named);
    if (wrong.empty()) {
      lastgood = upto;
      return true;
    }
    std::string report;
    for (const std::string& w : wrong) report += "  " + w + "\n";
    ADD_FAILURE() << (seed ? "seed " + std::to_string(seed) : std::string("scripted units"))
                  << ": at the checkpoint after unit " << upto
                  << " (last good checkpoint after unit " << lastgood << "):\n"
                  << report << "ledger since the last good checkpoint, and the units named:\n"
                  << ledgertext(lastgood, upto, named);
    return false;
  }

  // ---- Faults -----------------------------------------------------------------------------

  // The next read on the station's session loses its answer: the session is killed from
  // another as the read goes out.
  void killatnextread(char station) {
    if (!killer_) {
      killer_ = std::make_unique<platform::SqlConnection>();
      killer_->Connect(otherparams(true));  // the account the workstations use
    }
    platform::SqlConnection& c = connection(station);
    armed_[station] = true;
    c.SetTracer([this, &c, station](const std::string& text) {
      if (!armed_[station] || (text.rfind("SELECT", 0) != 0 && text.rfind("select", 0) != 0))
        return;
      armed_[station] = false;
      killer_->Execute("KILL " + std::to_string(c.ThreadId()));
      faulted_ = true;
      ++kills;
    });
  }
  void disarm() {
    for (char st : {'A', 'B'}) {
      armed_[st] = false;
      connection(st).SetTracer(nullptr);
    }
  }

  tInvenObj* eng = nullptr;
  std::unique_ptr<TQZRDataModule> dmA, dmB;
  std::unique_ptr<tMysqlJardatabase> dbB;
  std::unique_ptr<tzyinvheader> headerB;
  std::unique_ptr<tzyinvtx> txB;

  std::uint32_t seed = 0;  // 0: a scripted sequence
  std::vector<Unit> ledger;
  std::map<std::string, std::string> ids;        // order id by reference
  std::map<std::string, OrderTruth> orders;      // by reference
  std::map<std::string, MovementTruth> movements;  // by reference
  // The orders (by reference) each workstation's store may hold otherwise than the server: changed
  // in a unit that did not commit (or by a change answered not stored) since it last read them.
  std::map<char, std::set<std::string>> unsure;
  std::map<char, bool> unread;  // the store's read of the orders failed: it holds no rows
  int madeagain = 0;  // status changes refused as changed since read, stored after a read
  int lastgood = 0;  // the units up to here were checked good
  int kills = 0;     // faults made at a read
  bool faulted_ = false;  // a fault landed since the last unit began
  std::map<char, bool> armed_;  // a workstation's next read is killed
  std::unique_ptr<platform::SqlConnection> killer_;
};

TEST_F(TwoWorkstations, ASeededRunOfUnitsLeavesTheServerAsTheLedgerSays) {
  seed = 0x5EED2025u;
  constexpr int Units = 400;
  constexpr int FlushEvery = 20;  // units between checkpoints
  SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(Units) + " units");
  const auto started = std::chrono::steady_clock::now();
  std::mt19937 rng(seed);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  for (int n = 1; n <= Units; ++n) {
    Plan p;
    p.station = pick(2) == 0 ? 'A' : 'B';
    p.end = &Endings[pick(Endings.size())];
    const int steps = 1 + static_cast<int>(pick(3));
    // Now and then the next read on the unit's workstation loses its answer.
    if (pick(8) == 0) killatnextread(p.station);
    rununit(p,
            [&](const std::vector<std::string>& holds) {
              // One draw per statement: the sequence never depends on the compiler's order.
              const std::size_t kind = pick(3);
              if (kind == 1 && !holds.empty()) {
                const std::string& target = holds[pick(holds.size())];
                return setstatus(target, 1 + static_cast<int>(pick(9)));
              }
              if (kind == 2) {
                const int code = static_cast<int>(pick(Codes.size()));
                return issue(code, 1 + static_cast<int>(pick(4)));
              }
              return neworder(static_cast<int>(pick(4)));
            },
            steps);
    if ((n % FlushEvery == 0 || n == Units) && !checkpoint()) break;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << "[ seeded run ] seed " << seed << ", " << ledger.size() << " units, "
            << orders.size() << " orders, " << movements.size() << " movements, " << kills
            << " reads killed, " << madeagain << " changes made again after a read, " << seconds
            << " s\n";
  EXPECT_GT(kills, 0) << "no fault was made";
  // A unit the server rolled back whole leaves the rows it changed as the server holds them
  // again, so a change made after it is not refused for that: made again after a read is only
  // counted.
}

// Workstation B's order store at flushcount 2 in units ended inside a procedure, with a short
// lock wait timeout, while workstation A keeps a unit of its own open: one that holds a status
// change, or one that has read the markers' table for update. Nothing B's units write waits for
// either: no marker is written for a unit of the program, and B's orders are written into its
// unit as they are made.
TEST_F(TwoWorkstations, AnotherWorkstationsOpenUnitNeverStopsTheOther) {
  platform::SqlConnection& a = connection('A');
  connection('B').Execute("SET SESSION innodb_lock_wait_timeout = 1");
  store('B').flushcount = 2;
  // An order of A's and units that each end inside a procedure after a status change of it.
  rununit({'A', ending("COMMIT"), {neworder(1)}});
  const std::string target = ledger.back().steps[0].ref;
  for (int i = 0; i < 3; ++i) rununit({'A', ending("CALL labcommit()"), {setstatus(target, 2 + i)}});
  ASSERT_TRUE(checkpoint());
  const struct {
    const char* name;
    bool locks;  // A's unit reads the markers' table for update
  } holds[] = {{"A's open unit holds a status change", false},
               {"A's open unit has read the markers' table for update", true}};
  for (const auto& h : holds) {
    SCOPED_TRACE(h.name);
    a.Execute("START TRANSACTION");
    if (h.locks) {
      (void)a.Query("SELECT COUNT(*) FROM jarapplymarks FOR UPDATE");
    } else {
      const Step s = dostatus('A', target, ids[target], 9);
      ASSERT_TRUE(s.answered) << s.note;
    }
    // B's unit while A's stays open.
    rununit({'B', ending("CALL labcommit()"), {neworder(1)}});
    const Step first = ledger.back().steps[0];
    EXPECT_TRUE(first.answered) << first.note;
    a.Execute("ROLLBACK");
    // B's later unit, once A's has ended.
    rununit({'B', ending("CALL labcommit()"), {neworder(1)}});
    EXPECT_TRUE(ledger.back().steps[0].answered) << ledger.back().line();
    EXPECT_TRUE(checkpoint());
  }
}

// Two units of workstation B: its movement table holds two stock movements back (flushcount
// 2) in autocommit, or writes them into a transaction that committed, however its commit was
// spelled; the next transaction (whose START writes what is held first, in a unit of the
// library's own) writes its own movement into itself and then rolls back (in words, inside a
// procedure or through EXECUTE IMMEDIATE). The rollback takes back its own movement only: the
// two earlier ones are stored once.
TEST_F(TwoWorkstations, HeldMovementsAreStoredBeforeALaterTransactionThatRollsBack) {
  const char* earlier[] = {nullptr, "COMMIT", "CALL labcommit()"};
  const char* later[] = {"ROLLBACK", "CALL labrollback()", "EXECUTE IMMEDIATE 'ROLLBACK'"};
  for (const char* first : earlier) {
    for (const char* second : later) {
      SCOPED_TRACE(std::string(first ? first : "autocommit") + ", then " + second);
      rununit({'B', ending(first), {issue(0, 1), issue(1, 2)}});
      rununit({'B', ending(second), {issue(2, 3)}});
      (void)checkpoint();
      // Whatever this case left held is written before the next one starts.
      (void)txB->forceflush();
      lastgood = static_cast<int>(ledger.size());
    }
  }
}

}  // namespace twoworkstations
