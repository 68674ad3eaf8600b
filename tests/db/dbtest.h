// What the table layer's tests share: a database of their own on the fixture's server holding
// the lab tables, a tMysqlJardatabase connected to it over TCP (as a lab configuration reaches
// its server), private data and local folders, a fixed clock that the test moves, and waits
// and random numbers that cost nothing and are recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/qzrfolders.h"
#include "db/jartables.h"
#include "db/mysqljardatabase.h"
#include "db/mysqljartable.h"
#include "platform/datetime.h"
#include "platform/scopedprovider.h"
#include "platform/system.h"
#include "tests/platform/sql/sqltestserver.h"
#include "tests/support/tempdir.h"

namespace dbtest {

// 1 January 2025, 12:00:00 local time.
inline platform::TDateTime startclock() { return platform::encodedatetime(2025, 1, 1, 12, 0, 0); }

// The clock, waits, random numbers and folders of the layer, under a test's control.
class LayerControl {
 public:
  LayerControl() {
    savedcommandline_ = platform::commandline();
    saveddatafolder_ = datafoldercache;
    datafolder = temp.mkdir("data");
    datafoldercache = datafolder;
    platform::setcommandline({"test_db", "LOCALFOLDER=" + temp.path()});
    localfolderpath = temp.path() + "Vantorra/";
    drsjarinitialization();
    globaljarerror->clearerror();
  }
  ~LayerControl() {
    datafoldercache = saveddatafolder_;
    platform::setcommandline(savedcommandline_);
  }
  LayerControl(const LayerControl&) = delete;
  LayerControl& operator=(const LayerControl&) = delete;

  void setclock(platform::TDateTime t) {
    clock = t;
    clockscope_.set(platform::fixedlocalclock(t));
  }
  void advance(double seconds) { setclock(clock + seconds / platform::SecondsPerDay); }

  // Session log lines added since mark().
  void mark() { logmark_ = globaljarsession->loglist.Count(); }
  std::vector<std::string> newlog() const {
    std::vector<std::string> out;
    for (int i = logmark_; i < globaljarsession->loglist.Count(); ++i)
      out.push_back(globaljarsession->loglist[i]);
    return out;
  }
  bool logged(const std::string& part) const {
    for (const std::string& l : newlog())
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  testsupport::TempDir temp;
  std::string datafolder;
  std::string localfolderpath;
  platform::TDateTime clock = startclock();
  std::vector<int> sleeps;

 private:
  // The clock, the waits and the random numbers, given back as they were when the layer goes.
  platform::scopedprovider<platform::ClockFunction> clockscope_{platform::clockslot(),
                                                                platform::fixedlocalclock(startclock())};
  platform::scopedprovider<jarsleepfunction> sleeperscope_{jarsleeperslot(),
                                                           [this](int ms) { sleeps.push_back(ms); }};
  platform::scopedprovider<jarrandomfunction> randomscope_{jarrandomslot(), [](int) { return 0; }};
  std::vector<std::string> savedcommandline_;
  std::string saveddatafolder_;
  int logmark_ = 0;
};

// The first value of the first row the query gives on c; "<no row>" when it gives none.
inline std::string onevalue(platform::SqlConnection& c, const std::string& query) {
  const platform::SqlResult r = c.Query(query);
  return r.RowCount() ? r.Text(0, 0) : std::string("<no row>");
}

// Makes an account (user@host) on the server of admin, its administrator, holding only the
// given rights on one database.
inline void makeaccount(platform::SqlConnection& admin, const std::string& user,
                        const std::string& host, const std::string& password,
                        const std::string& rights, const std::string& database) {
  admin.Execute("CREATE USER '" + user + "'@'" + host + "' IDENTIFIED BY '" + password + "'");
  admin.Execute("GRANT " + rights + " ON `" + database + "`.* TO '" + user + "'@'" + host + "'");
}

// An account of the server's holding only the given rights on one database, as a lab grants
// its program ("SELECT, INSERT, UPDATE, DELETE, EXECUTE" often): made by the server's
// administrator over the socket, dropped when the object goes.
class TestAccount {
 public:
  TestAccount(const std::string& database, const std::string& rights)
      : name("lab" + database), password("pw" + database) {
    admin_.Connect(sqltest::asroot(sqltest::serverparams()));
    makeaccount(admin_, name, "%", password, rights, database);
  }
  ~TestAccount() {
    try {
      admin_.Execute("DROP USER '" + name + "'@'%'");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "dropping the account " << name << ": " << e.what();
    }
  }
  TestAccount(const TestAccount&) = delete;
  TestAccount& operator=(const TestAccount&) = delete;

  const std::string name;
  const std::string password;

 private:
  platform::SqlConnection admin_;
};

// The rights a lab's account often has on the lab database, and no more.
inline constexpr const char* LabAccountRights = "SELECT, INSERT, UPDATE, DELETE, EXECUTE";

// A database of the test's own with the lab tables, and the layer's database object on it.
class DbTest : public sqltest::SqlTest {
 protected:
  void SetUp() override {
    sqltest::SqlTest::SetUp();
    sqltest::runscript(conn, sqltest::labtablesfile());
    layer = std::make_unique<LayerControl>();
    db = makedatabase();
    globaljarerror->clearerror();
  }
  void TearDown() override {
    tables.clear();
    db.reset();
    layer.reset();
    sqltest::SqlTest::TearDown();
  }

  std::unique_ptr<tMysqlJardatabase> makedatabase() {
    auto s = sqltest::serverstate();
    auto d = std::make_unique<tMysqlJardatabase>(dbname);
    d->configure(dbname, s["user"], s["password"], platform::SqlLoopbackHost, std::stoi(s["port"]));
    d->open();
    return d;
  }

  // A table object that lives until the test ends (before the database goes).
  tmysqljartable& newtable() {
    tables.push_back(std::make_unique<tmysqljartable>());
    return *tables.back();
  }
  tmysqljartable& opentable(const std::string& name, int indexno = 0) {
    tmysqljartable& t = newtable();
    EXPECT_TRUE(t.open(dbname, name, indexno)) << globaljarerror->errormess;
    return t;
  }

  std::string one(const std::string& query) { return onevalue(conn, query); }
  int count(const std::string& table, const std::string& where = "1") {
    return std::stoi(one("SELECT COUNT(*) FROM " + table + " WHERE " + where));
  }

  std::unique_ptr<LayerControl> layer;
  std::unique_ptr<tMysqlJardatabase> db;
  std::vector<std::unique_ptr<tmysqljartable>> tables;
};

}  // namespace dbtest
