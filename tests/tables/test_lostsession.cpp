// The check of a table family after a lost session (tests/db/sessionloss.h) answers from
// whether its table can be used now, never from the flag set when it opened: false while the
// caller's lost transaction stands or the server cannot be reached, true once the caller ended
// the lost transaction or the server answers again, with the same table object opened again on
// a new session, whose next statement works. Nothing of the lost transaction is stored.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/sqlhelpers.h"
#include "tests/db/sessionloss.h"
#include "tests/platform/sql/cutproxy.h"
#include "tests/tables/apptablestest.h"

namespace {

class LostSessionFamilyTest : public apptablestest::AppTablesTest {
 protected:
  void SetUp() override {
    apptablestest::AppTablesTest::SetUp();
    auto s = sqltest::serverstate();
    proxy = std::make_unique<sqltest::CutProxy>(static_cast<unsigned>(std::stoul(s["port"])));
    writeconfig(layer->datafolder, labconfig({{"MYSQLPORT", std::to_string(proxy->Port())}}));
    conn.Execute("CREATE TABLE marks (tag VARCHAR(20))");
    killer.Connect(otherparams(true));  // the account the data application object uses
  }
  void TearDown() override {
    apptablestest::AppTablesTest::TearDown();
    proxy.reset();
  }

  std::unique_ptr<sqltest::CutProxy> proxy;
  platform::SqlConnection killer;
};

TEST_F(LostSessionFamilyTest, AFamilyCheckSaysWhetherItsTableCanBeUsedNow) {
  zydataapp& a = openapp();
  struct Family {
    const char* name;
    std::function<bool()> check;
    std::function<tmysqljartable*()> table;
  };
  const Family families[] = {
      {"trays", [&] { return a.CheckTrayOpen("ann"); }, [&] { return a.trayobj.get(); }},
      {"locations", [&] { return a.CheckLocationOpen("ann"); },
       [&] { return a.locationobj.get(); }},
      {"couriers", [&] { return a.CheckCourierOpen("ann"); }, [&] { return a.courierobj.get(); }},
      // Families of two tables: answered from both.
      {"hotel and checkout", [&] { return a.CheckHotelOpen("ann"); },
       [&] { return a.checkoutobj.get(); }},
      {"patient register and orders", [&] { return a.CheckPatientRegisterOpen("ann"); },
       [&] { return a.PatientOrderObj.get(); }},
  };
  platform::SqlConnection& mine = *a.dbobj->connection;
  int index = 0;
  for (const dbtest::sessionloss& loss : dbtest::sessionlosses()) {
    for (const Family& f : families) {
      SCOPED_TRACE(std::string(loss.name) + ", " + f.name);
      const std::string tag = "f" + std::to_string(++index);
      ASSERT_TRUE(f.check()) << a.Openlog.Text();
      tmysqljartable& t = *f.table();
      const std::string select =
          "select * from " + platform::sql::ident(t.tablename) + " where " + std::to_string(index);
      if (loss.callers) {
        mine.Execute("START TRANSACTION");
        mine.Execute("INSERT INTO marks VALUES (" + q(tag) + ")");
      }
      dbtest::makeloss(loss, *proxy, killer, mine.ThreadId(), dbname, conn.ThreadId());
      EXPECT_FALSE(t.runsql(select + " > 0"));
      EXPECT_FALSE(f.check());
      if (loss.callers) mine.Execute("ROLLBACK");
      if (loss.away) {
        EXPECT_FALSE(f.check());
        proxy->Up();
      }
      EXPECT_TRUE(f.check()) << globaljarerror->errormess;
      EXPECT_EQ(f.table(), &t);
      EXPECT_TRUE(t.runsql(select + " >= 0")) << globaljarerror->errormess;
      EXPECT_EQ(count("marks", "tag = " + q(tag)), 0);
    }
  }
  closezydataapp();
}

}  // namespace
