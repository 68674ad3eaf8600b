// What the order store's database tests share: a database of their own with the lab tables,
// the lab data module bound over it (as the program's one module), and helpers to put rows in
// with plain SQL. OrderStoreFaults puts the module on a relay that can cut its session at a
// chosen statement.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "db/jartables.h"
#include "jobs/QZRDataMod.h"
#include "jobs/qzrjobs.h"
#include "jobs/qzrorder.h"
#include "jobs/qzrtrace.h"
#include "jobs/qzrtray.h"
#include "platform/sqldataset.h"
#include "platform/sqlhelpers.h"
#include "tests/db/dbtest.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/support/endsession.h"

namespace orderstoretest {

// A data set's change of the price in a table labprices of one row (code, nett) that a test
// made: none where it is answered stored, else why not.
inline std::optional<std::string> changeprice(platform::SqlConnection& c, int value) {
  try {
    platform::SqlDataSet ds(&c);
    ds.SetCommandText("SELECT code, nett FROM labprices");
    ds.Open();
    ds.Edit();
    ds.SetText("nett", std::to_string(value));
    ds.Post();
    if (ds.ApplyUpdates(-1) == 0) return std::nullopt;
    return std::string("the change was not applied");
  } catch (const platform::SqlError& e) {
    return std::string(e.what());
  }
}

class OrderStoreTest : public dbtest::DbTest {
 protected:
  void SetUp() override {
    dbtest::DbTest::SetUp();
    openmodule();
  }
  void TearDown() override {
    dm.reset();
    dbtest::DbTest::TearDown();
  }
  // A fresh data module over the test's database (after a change of the table layout).
  void openmodule() {
    dm.reset();
    dm = std::make_unique<TQZRDataModule>();
    QZRDataModule = dm.get();
    ASSERT_TRUE(dm->opendatabase(*db)) << dm->sqlerrorlist.Text();
    dm->DBOrder->logging = true;
  }
  // Puts the test on another database object with a fresh module over it. The module works on
  // the database it was opened over and flushes when it goes, so it goes before that database.
  void usedatabase(std::unique_ptr<tMysqlJardatabase> next) {
    dm.reset();
    db = std::move(next);
    openmodule();
  }
  // Puts the test on a database object of the account, over loopback, with a fresh module.
  void usedatabaseas(const dbtest::TestAccount& account) {
    auto s = sqltest::serverstate();
    auto d = std::make_unique<tMysqlJardatabase>(dbname);
    d->configure(dbname, account.name, account.password, platform::SqlLoopbackHost, std::stoi(s["port"]));
    d->open();
    usedatabase(std::move(d));
  }
  TDBorder& o() { return *dm->DBOrder; }

  std::string q(const std::string& v) { return platform::sql::str(conn, v); }
  void setcounter(const std::string& value) {
    conn.Execute("REPLACE INTO settings (IDField, Setting) VALUES ('NextNum', " + q(value) + ")");
  }
  std::string counter() { return one("SELECT Setting FROM settings WHERE IDField = 'NextNum'"); }
  // An order row with the given job number, account, reference, status and stamps.
  void addrow(long long job, const std::string& account, const std::string& ref, int status,
              const std::string& entered, const std::string& received = "",
              const std::string& tray = "", const std::string& cancelled = "") {
    const std::string id = upperfixedid(account, ref);
    conn.Execute("INSERT INTO orders (AutoJobnum, OrderID, AccountNo, Reference, OrderStatus, "
                 "EnteredDate, ReceivedDate, JobTray, Cancelled) VALUES (" +
                 std::to_string(job) + ", " + q(id) + ", " + q(account) + ", " + q(ref) + ", " +
                 std::to_string(status) + ", " + q(entered) + ", " + q(received) + ", " + q(tray) +
                 ", " + (cancelled.empty() ? std::string("NULL") : q(cancelled)) + ")");
  }
  static std::string upperfixedid(const std::string& account, const std::string& ref) {
    TDBorder k;
    k.orderrec.Accountno = account;
    k.orderrec.Reference = ref;
    return k.makeorderid();
  }
  // A new order in the record, ready for addrecord.
  void neworder(const std::string& account, const std::string& ref, int status = 0) {
    o().cleardborder();
    o().orderrec.Accountno = account;
    o().orderrec.Reference = ref;
    o().orderrec.OrderStatus = status;
    o().orderrec.EnteredDate = "250101120000";
    o().orderrec.OrderId = o().makeorderid();
  }
  bool logged(const std::string& part) {
    for (int i = 0; i < o().loglist.Count(); ++i)
      if (o().loglist[i].find(part) != std::string::npos) return true;
    return false;
  }
  // What the module and its stores said since the last clearlogs, for a failure's message.
  std::string said() {
    std::string s = dm->sqlerrorlist.Text() + o().loglist.Text() + o().perrmess + o().Lasterror;
    if (dm->DBJobs) s += dm->DBJobs->pperrmess + dm->DBJobs->ppreporterror;
    if (dm->DBTray) s += dm->DBTray->loglist.Text();
    if (dm->DBTrace && dm->DBTrace->loglist) s += dm->DBTrace->loglist->Text();
    return s + globaljarerror->errormess;
  }
  void clearlogs() {
    dm->sqlerrorlist.Clear();
    o().loglist.Clear();
    o().perrmess.clear();
    o().Lasterror.clear();
    if (dm->DBJobs) {
      dm->DBJobs->pperrmess.clear();
      dm->DBJobs->ppreporterror.clear();
    }
    if (dm->DBTray) dm->DBTray->loglist.Clear();
    if (dm->DBTrace && dm->DBTrace->loglist) dm->DBTrace->loglist->Clear();
    globaljarerror->clearerror();
  }

  std::unique_ptr<TQZRDataModule> dm;
};

// The module over a database object that reaches the server through a relay (`proxy`, which
// can cut the store's session after or before a chosen statement), and a second workstation
// straight to the server.
class OrderStoreFaults : public OrderStoreTest {
 protected:
  void SetUp() override {
    OrderStoreTest::SetUp();
    auto s = sqltest::serverstate();
    proxy = std::make_unique<sqltest::CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    usedatabase(viaproxy(s["user"], s["password"]));
  }
  void TearDown() override {
    dm.reset();
    holder.reset();
    db.reset();
    proxy.reset();
    OrderStoreTest::TearDown();
    account.reset();
  }
  // A database object over the relay, connected as the given account.
  std::unique_ptr<tMysqlJardatabase> viaproxy(const std::string& user, const std::string& password) {
    auto d = std::make_unique<tMysqlJardatabase>(dbname);
    d->configure(dbname, user, password, platform::SqlLoopbackHost, static_cast<int>(proxy->Port()));
    d->open();
    return d;
  }
  // The account a database object connects as: a new one with only the given rights on the
  // test's database, or the server's own (rights nullptr). Its user and password; the account
  // goes with the next one or when the test ends.
  std::pair<std::string, std::string> useaccount(const char* rights) {
    account.reset();
    auto s = sqltest::serverstate();
    if (!rights) return {s["user"], s["password"]};
    account = std::make_unique<dbtest::TestAccount>(dbname, rights);
    return {account->name, account->password};
  }
  platform::SqlConnection& c() { return *db->connectioninuse(); }
  platform::SqlConnection& second() {
    if (!holder) {
      holder = std::make_unique<platform::SqlConnection>();
      holder->Connect(sqltest::serverparams(true));
      holder->SelectDatabase(dbname);
    }
    return *holder;
  }
  // From the account the store uses (over TCP): the socket's account may not end its sessions.
  void killsession() {
    platform::SqlConnection killer;
    killer.Connect(otherparams(true));
    testsupport::endsession(killer, c().ThreadId(), *proxy);
  }

  std::unique_ptr<sqltest::CutProxy> proxy;
  std::unique_ptr<platform::SqlConnection> holder;
  std::unique_ptr<dbtest::TestAccount> account;
};

}  // namespace orderstoretest
